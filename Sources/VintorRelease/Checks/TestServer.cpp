/*
 * Answers HTTP requests on a loopback port from files held in memory. start() binds the socket and
 * launches a detached thread in loop(), which hands each accepted connection to a thread of its
 * own in serve(). There the bytes pass through parseHead, bodyLength and requestPath, and
 * serverReply writes the answer. The file, answer and POST tables, the stop flag and the POST
 * callback are shared between threads under one mutex, and serve() copies what it needs out before
 * it sends. The threads hold the server by shared pointer, so dropping the caller's pointer does
 * not end it; stop() must be called.
 */
#include "VintorRelease/Checks/TestServer.hpp"

#include "VintorBase/Ascii.hpp"
#include <algorithm>
#include <cerrno>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vintor {

namespace {

// The result is a view into the caller's text, so that text must outlive it. Blanks inside stay: "
// a b " gives "a b".
std::string_view serverTrim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

int serverHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Decoding is all or nothing: one malformed escape gives none, and requestPath then keeps the raw
// text. "%2F" becomes 2 * 16 + 15 = 47, a "/". A "+" stays a plus sign.
std::optional<std::string> serverPercentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%2" has size 2, and 0 + 2 >= 2 refuses it, while
        // "%20" has size 3 and passes.
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = serverHexDigit(text[i + 1]), low = serverHexDigit(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// Sends every byte; a peer that has gone ends it without a signal.
void serverSendAll(int socket, std::string_view bytes) {
    // send may take fewer bytes than offered, so the view shrinks by what went out and the rest is
    // tried again.
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
}

void serverReply(int socket, int status, std::string_view type, std::string_view body,
                 const TestServer::Answer& how = {}) {
    std::string head = "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error");
    head += "\r\nContent-Type: ";
    head += type;
    // The delta makes the announced length differ from the real one: a body of 100 bytes with a
    // delta of 5 announces 105, though 100 are sent.
    if (how.announceLength)
        head += "\r\nContent-Length: " + std::to_string(static_cast<std::int64_t>(body.size()) + how.lengthDelta);
    if (!how.location.empty()) head += "\r\nLocation: " + how.location;
    head += "\r\nConnection: close\r\n\r\n";
    serverSendAll(socket, head);
    // The head has already announced the full length, so a cut here looks to the client like a
    // connection lost midway. 0 sends no body at all; -1 fails the first test and sends
    // everything.
    if (how.stopAfter >= 0 && static_cast<std::uint64_t>(how.stopAfter) < body.size())
        body = body.substr(0, static_cast<size_t>(how.stopAfter));
    serverSendAll(socket, body);
    // Whatever the client still sends is thrown away until it closes or the connection fails.
    // Returning sooner would let serve() close the socket, and the client would see an end instead
    // of a stall.
    if (how.holdOpen) {
        char sink[512];
        while (true) {
            const ssize_t got = ::recv(socket, sink, sizeof sink, 0);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
        }
    }
}

} // namespace

// Lines without a colon, or with nothing after it, are passed over, so "X:" counts as absent while
// "X: " gives an empty text. Leading colons are dropped first, so ":name: v" is found as "name".
std::optional<std::string> TestServer::Head::header(std::string_view name) const {
    const std::string wanted = asciiLower(name);
    for (const std::string& line : lines) {
        std::string_view rest(line);
        while (!rest.empty() && rest.front() == ':') rest.remove_prefix(1);
        const size_t colon = rest.find(':');
        if (colon == std::string_view::npos || colon + 1 >= rest.size()) continue;
        if (asciiLower(serverTrim(rest.substr(0, colon))) == wanted)
            return std::string(serverTrim(rest.substr(colon + 1)));
    }
    return std::nullopt;
}

std::optional<TestServer::Head> TestServer::parseHead(std::string_view bytes) {
    // Limiting the view first bounds the work below; a head cut here is still parsed from what
    // remains.
    bytes = bytes.substr(0, std::min(bytes.size(), maxHeadBytes));
    std::vector<std::string_view> lines;
    while (true) {
        const size_t end = bytes.find("\r\n");
        // At the last piece end is npos, and substr then takes the whole rest. One line is thus
        // stored even for empty input, which keeps lines.front() valid below. The closing blank
        // line leaves empty entries that header() skips.
        lines.push_back(bytes.substr(0, end));
        if (end == std::string_view::npos) break;
        bytes.remove_prefix(end + 2);
    }
    Head head;
    std::vector<std::string_view> words;
    std::string_view first = lines.front();
    while (!first.empty()) {
        const size_t space = first.find(' ');
        const std::string_view word = first.substr(0, space);
        // Runs of spaces give empty words, which are dropped: "GET  /a HTTP/1.1" still yields
        // "GET" and "/a".
        if (!word.empty()) words.push_back(word);
        if (space == std::string_view::npos) break;
        first.remove_prefix(space + 1);
        if (words.size() == 2) break;  // anything after the target is ignored
    }
    if (words.size() < 2) return std::nullopt;
    head.method = std::string(words[0]);
    head.target = std::string(words[1]);
    // The views point into the caller's bytes, so Head takes copies that can outlive them.
    for (size_t i = 1; i < lines.size(); ++i) head.lines.emplace_back(lines[i]);
    return head;
}

std::int64_t TestServer::bodyLength(const Head& head) {
    const auto text = head.header("Content-Length");
    if (!text || text->empty()) return 0;
    std::string_view digits(*text);
    bool negative = false;
    if (digits.front() == '+' || digits.front() == '-') {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) return 0;
    std::int64_t value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return 0;
        // Tested before multiplying, because signed overflow is undefined. At 922337203685477580 a
        // next digit 7 still fits and gives INT64_MAX; an 8 lowers the limit to 922337203685477579
        // and is refused.
        if (value > (INT64_MAX - (c - '0')) / 10) return 0;  // overflow reads no body
        value = value * 10 + (c - '0');
    }
    if (negative || value < 1) return 0;
    // The cap bounds the buffer serve() allocates: a claim of 10,000,000 gives 8,388,608.
    return std::min(value, maxBodyBytes);
}

std::string TestServer::requestPath(std::string_view target) {
    while (!target.empty() && target.front() == '/') target.remove_prefix(1);
    // Decoding comes before the cut, so "a%3Fb" and "a?b" both give "a".
    std::string path = serverPercentDecode(target).value_or(std::string(target));
    if (const size_t query = path.find('?'); query != std::string::npos) path.resize(query);
    return path;
}

std::shared_ptr<TestServer> TestServer::start() {
    // The constructor is private, so std::make_shared cannot reach it. The shared pointer must
    // exist before loop() calls shared_from_this().
    std::shared_ptr<TestServer> server(new TestServer());
    server->onPost = [](const std::string&) { return std::pair<int, std::string>(200, "{\"ok\":true}"); };
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return nullptr;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free one; getsockname reads the choice back for url().
    address.sin_port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return nullptr;
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    // Both fields are set before the thread starts and not changed afterwards, so they are read
    // without the lock.
    server->listener = fd;
    server->boundPort = ntohs(address.sin_port);
    // The accepting thread holds the server until it stops.
    std::thread([self = server] {
        pthread_setname_np(pthread_self(), "Vintor test ser");  // the system keeps 15 characters
        self->loop();
    }).detach();
    return server;
}

// The listening socket is not closed here but at the end of loop(), whose thread keeps the server
// alive until then.
TestServer::~TestServer() = default;

std::string TestServer::url(std::string_view path) const {
    if (!path.empty() && path.front() == '/') path.remove_prefix(1);
    static constexpr std::string_view allowed = "-._~!$&'()*+,;=:@/";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        // char may be signed; without the conversion a byte above 127 could give a negative index
        // into hex. The two bytes of "é" become "%C3%A9", and a space becomes "%20".
        const auto u = static_cast<unsigned char>(c);
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
            allowed.find(c) != std::string_view::npos) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += hex[u >> 4];
            encoded += hex[u & 15];
        }
    }
    return "http://127.0.0.1:" + std::to_string(boundPort) + "/" + encoded;
}

// Give the path without a leading "/", since requestPath strips it before the lookup. Replies
// already under way keep the bytes they copied.
void TestServer::set(const std::string& path, std::optional<std::string> bytes) {
    const std::lock_guard hold(lock);
    if (bytes) files[asciiLower(path)] = std::move(*bytes);
    else files.erase(asciiLower(path));
}

// This shapes a file that exists: without an entry in files the reply is a plain 404, so a
// redirect needs a file too, even an empty one.
void TestServer::answer(const std::string& path, std::optional<Answer> how) {
    const std::lock_guard hold(lock);
    if (how) answers[asciiLower(path)] = *how;
    else answers.erase(asciiLower(path));
}

std::vector<TestServer::Post> TestServer::posts() const {
    const std::lock_guard hold(lock);
    return posted;
}

void TestServer::setOnPost(std::function<std::pair<int, std::string>(const std::string&)> answerPost) {
    const std::lock_guard hold(lock);
    onPost = std::move(answerPost);
}

void TestServer::stop() {
    const std::lock_guard hold(lock);
    stopped = true;
}

void TestServer::loop() {
    while (true) {
        {
            const std::lock_guard hold(lock);
            if (stopped) break;
        }
        pollfd waiting{listener, POLLIN, 0};
        // The 200 ms limit brings the loop back to the stop flag even when nobody connects. A
        // timeout, an interruption and a failed accept just lead to another round.
        if (::poll(&waiting, 1, 200) <= 0 || !(waiting.revents & POLLIN)) continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::thread([self = shared_from_this(), connection] { self->serve(connection); }).detach();
    }
    ::close(listener);
}

void TestServer::serve(int socket) {
    // One byte at a time, so that no body byte is taken with the head.
    std::string bytes;
    // The loop ends at the blank line or at the size limit, and in the second case the part read
    // so far is parsed. A client that leaves earlier gets no reply.
    while (bytes.size() < maxHeadBytes) {
        char c = 0;
        const ssize_t got = ::recv(socket, &c, 1, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) {
            ::close(socket);
            return;
        }
        bytes += c;
        if (bytes.size() >= 4 && bytes.ends_with("\r\n\r\n")) break;
    }
    const auto head = parseHead(bytes);
    if (!head) {
        ::close(socket);
        return;
    }
    std::string body(static_cast<size_t>(bodyLength(*head)), '\0');
    size_t filled = 0;
    while (filled < body.size()) {
        const ssize_t got = ::recv(socket, body.data() + filled, body.size() - filled, 0);
        if (got < 0 && errno == EINTR) continue;
        // A client that closes early leaves a short body; resize then cuts the buffer to the bytes
        // that came, and these are recorded.
        if (got <= 0) break;
        filled += static_cast<size_t>(got);
    }
    body.resize(filled);
    const std::string path = requestPath(head->target);
    if (head->method == "POST") {
        std::function<std::pair<int, std::string>(const std::string&)> answerPost;
        {
            const std::lock_guard hold(lock);
            // Recorded before the reply goes out, so a client that has its answer can already find
            // the request in posts().
            posted.push_back({path, head->header("Content-Type").value_or(""), body, bytes});
            // The callback is copied and called after the lock is released, so it may itself call
            // set() or posts() without a deadlock.
            answerPost = onPost;
        }
        const auto [status, text] = answerPost ? answerPost(body) : std::pair<int, std::string>(200, "{\"ok\":true}");
        serverReply(socket, status, "application/json", text);
    } else {
        std::optional<std::string> file;
        Answer how;
        {
            const std::lock_guard hold(lock);
            const std::string key = asciiLower(path);
            // The bytes and the answer's shape are copied, because sending can last long and must
            // not block the other threads.
            if (auto found = files.find(key); found != files.end()) file = found->second;
            if (auto shaped = answers.find(key); shaped != answers.end()) how = shaped->second;
        }
        if (file) {
            const bool json = path.ends_with(".json");
            serverReply(socket, how.status, json ? "application/json" : "application/octet-stream", *file, how);
        } else {
            serverReply(socket, 404, "text/plain", "Not found");
        }
    }
    ::close(socket);
}

} // namespace vintor
