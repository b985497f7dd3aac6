#pragma once

// A small HTTP/1.1 server on 127.0.0.1 standing in for the maker's server in
// the release self-checks and tests: it hands out prepared files to every
// method but POST and records every POST. One request per connection, an
// accepting thread and one thread per connection.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vintor {

class TestServer : public std::enable_shared_from_this<TestServer> {
public:
    struct Post {
        std::string path;         // without leading "/", decoded, before any "?"
        std::string contentType;  // empty when none was sent
        std::string body;         // what actually arrived
        std::string head;         // the request line and headers as sent, up to the blank line
    };

    // Other ways of answering a file, for the roads a real server can take.
    struct Answer {
        int status = 200;
        std::string location;          // sent as Location when not empty
        bool announceLength = true;    // without it the body ends with the connection
        std::int64_t lengthDelta = 0;  // added to the announced length
        std::int64_t stopAfter = -1;   // body bytes sent before the connection ends; -1 all
        bool holdOpen = false;         // after stopAfter, wait for the client to leave
    };

    // A request head: the method, the target and the lines after the first.
    struct Head {
        std::string method;
        std::string target;
        std::vector<std::string> lines;
        // The first header of that name (any case), trimmed of spaces and tabs.
        std::optional<std::string> header(std::string_view name) const;
    };

    static constexpr std::size_t maxHeadBytes = 65'536;
    static constexpr std::int64_t maxBodyBytes = 8'388'608;

    // Reads at most maxHeadBytes of bytes; none when the request line has fewer
    // than two words.
    static std::optional<Head> parseHead(std::string_view bytes);
    // The body bytes to read: a decimal Content-Length of at least 1, at most
    // maxBodyBytes; 0 otherwise.
    static std::int64_t bodyLength(const Head& head);
    // The target without its leading "/", percent-decoded (kept as sent when
    // that fails), cut before the first "?".
    static std::string requestPath(std::string_view target);

    // A running server, or none when no listening socket could be made.
    static std::shared_ptr<TestServer> start();
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    std::uint16_t port() const { return boundPort; }
    // "http://127.0.0.1:<port>/" and the path (one leading "/" dropped), encoded.
    std::string url(std::string_view path) const;
    // Serves bytes under the path (any case), or stops serving it.
    void set(const std::string& path, std::optional<std::string> bytes);
    // How the file under the path is answered; none for the plain way.
    void answer(const std::string& path, std::optional<Answer> how);
    std::vector<Post> posts() const;
    // Gives the status and JSON text of a POST's answer; any thread calls it.
    void setOnPost(std::function<std::pair<int, std::string>(const std::string& body)> answerPost);
    // The accepting loop ends within one 200 ms wait; connections being served finish.
    void stop();

private:
    TestServer() = default;
    void loop();
    void serve(int socket);

    int listener = -1;
    std::uint16_t boundPort = 0;
    mutable std::mutex lock;
    std::map<std::string, std::string> files;
    std::map<std::string, Answer> answers;
    std::vector<Post> posted;
    bool stopped = false;
    std::function<std::pair<int, std::string>(const std::string&)> onPost;
};

} // namespace vintor
