// Reads any bytes as the head of a request to the local test server: what is
// read stays within the server's bounds, whatever arrives.

#include "FuzzInput.hpp"
#include "VintorRelease/Checks/TestServer.hpp"

#include <cstdint>
#include <string_view>

using namespace vintor;

// Parses the input once, then hands the parsed head to the body length, path and header readers
// and checks each result against a bound or against the head itself.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    constexpr const char* target = "FuzzServerHead";
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto head = TestServer::parseHead(bytes);
    // Refused bytes are a valid outcome; past here head can be dereferenced.
    if (!head) return 0;
    fuzz::check(!head->method.empty() && !head->target.empty(), target, "empty method or target");
    fuzz::check(head->method.find(' ') == std::string::npos && head->target.find(' ') == std::string::npos, target,
                "a word holds a space");
    // The space between method and target is not counted: "GET" and "/a" add 5.
    std::size_t total = head->method.size() + head->target.size();
    for (const std::string& line : head->lines) total += line.size();
    fuzz::check(total <= TestServer::maxHeadBytes, target, "more read than the head's bound");
    const std::int64_t length = TestServer::bodyLength(*head);
    fuzz::check(length >= 0 && length <= TestServer::maxBodyBytes, target, "body length out of bounds");
    const std::string path = TestServer::requestPath(head->target);
    fuzz::check(path.find('?') == std::string::npos, target, "query kept in the path");
    // A target of "//" must give an empty path; an empty path passes for any target.
    fuzz::check(path.empty() || head->target.find_first_not_of('/') != std::string::npos, target, "path from slashes");
    // The empty test comes first because front() and back() are undefined on an empty string.
    if (const auto type = head->header("Content-Type"))
        fuzz::check(type->empty() || (type->front() != ' ' && type->front() != '\t' && type->back() != ' ' &&
                                           type->back() != '\t'),
                    target, "header not trimmed");
    return 0;
}
