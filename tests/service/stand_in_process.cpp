#include "stand_in_process.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <utility>

// posix_spawn below passes the parent's environment to the child through environ.
extern char** environ;

namespace ribbonfall::service::testing {
namespace {

// Turns each pair of hex digits into one byte, so six digits give three bytes. A seventh, unpaired
// digit is dropped by the i + 1 < size test. std::stoi throws if a pair is not hex.
std::string hex_decode(std::string_view hex) {
    std::string out;
    out.reserve(hex.size() / 2);
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        out.push_back(static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    }
    return out;
}

// The bytes go through unsigned char before tolower, because a negative char value other than EOF
// is undefined for tolower.
bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// mkdtemp overwrites the XXXXXX in place, which is why it gets the string's writable buffer.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "ribbonfall-vendor-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

// The error_code overload keeps the destructor from throwing if removal fails.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

// Any previous value is saved first, so the destructor can put it back or unset the name if there
// was none.
ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

ScopedEnv::~ScopedEnv() {
    if (saved_) {
        setenv(name_.c_str(), saved_->c_str(), 1);
    } else {
        unsetenv(name_.c_str());
    }
}

// Binding loopback port 0 makes the kernel choose a free port, which getsockname reads back. The
// socket is then closed, so the port is only free until something else takes it.
int unused_port() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot find a free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// The file is truncated, and an open or write failure shows in the stream state and is thrown.
void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> ReceivedRequest::header_values(std::string_view name) const {
    std::vector<std::string> values;
    for (const auto& header : headers) {
        if (iequals(header.name, name)) values.push_back(header.value);
    }
    return values;
}

// Binds loopback port 0 with a backlog of 8. The port is read before the thread starts, so port()
// and url() work as soon as the constructor returns.
PlainHttpServer::PlainHttpServer(std::string response) : response_(std::move(response)) {
    listen_fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listen_fd_ < 0 || bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listen_fd_, 8) != 0 || getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        if (listen_fd_ >= 0) close(listen_fd_);
        throw std::runtime_error("cannot listen for plain HTTP");
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
}

// serve() sees stopping_ within one 50 ms poll. The listening socket is closed only after the
// join, so the thread never polls a closed descriptor.
PlainHttpServer::~PlainHttpServer() {
    stopping_ = true;
    thread_.join();
    close(listen_fd_);
}

std::string PlainHttpServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void PlainHttpServer::serve() {
    while (!stopping_) {
        // Wakes up now and then to notice the destructor.
        pollfd waiting{listen_fd_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int fd = accept4(listen_fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::string head;
        char chunk[4096];
        // Reads only up to the blank line ending the headers; any request body is ignored and
        // every request gets the same bytes.
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0) break;
            head.append(chunk, static_cast<std::size_t>(got));
        }
        // Only a complete write of the response counts as answered.
        if (write(fd, response_.data(), response_.size()) == static_cast<ssize_t>(response_.size())) ++answered_;
        close(fd);
    }
}

// The config and an empty log must exist before the spawn, because the child is given their paths.
StandIn::StandIn() {
    write_config();
    write_file(dir_.path() / "requests.jsonl", "");

    int to_child[2];
    int from_child[2];
    // O_CLOEXEC keeps stray pipe ends out of the child. dup2 clears that flag on the copies, so
    // the child keeps its stdin and stdout.
    if (pipe2(to_child, O_CLOEXEC) != 0 || pipe2(from_child, O_CLOEXEC) != 0) {
        throw std::runtime_error("cannot make pipes");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, to_child[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, from_child[1], STDOUT_FILENO);

    // Both paths come from compile-time macros. posix_spawn does not search PATH, so the
    // interpreter must be given as a path.
    const std::string python = RIBBONFALL_TEST_PYTHON;
    const std::string script = RIBBONFALL_TEST_STAND_IN;
    const std::string certs = (dir_.path() / "certs").string();
    const std::string config = (dir_.path() / "config.json").string();
    const std::string log = (dir_.path() / "requests.jsonl").string();
    std::vector<std::string> args{python, script,  "--cert-dir", certs,          "--config",
                                  config, "--log", log,          "--watch-stdin"};
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const int spawned = posix_spawn(&pid_, python.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes the child's ends, so the child's stdin reaches end of file only when
    // stdin_fd_ is closed.
    close(to_child[0]);
    close(from_child[1]);
    if (spawned != 0) {
        close(to_child[1]);
        close(from_child[0]);
        throw std::runtime_error("cannot start " + python);
    }
    stdin_fd_ = to_child[1];

    // fclose also closes from_child[0], so after the first line the child's output has no reader.
    FILE* out = fdopen(from_child[0], "r");
    char line[64] = {};
    const bool got_line = out && std::fgets(line, sizeof line, out) != nullptr;
    if (out) std::fclose(out);
    // atoi gives 0 for a line that is not a number, so both an empty and a garbled line count as
    // failure. The child is killed and reaped here because the destructor does not run when a
    // constructor throws.
    port_ = got_line ? std::atoi(line) : 0;
    if (port_ <= 0) {
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        close(stdin_fd_);
        throw std::runtime_error("the vendor stand-in did not report its port");
    }
}

// waitpid reaps the child after SIGTERM.
StandIn::~StandIn() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    close(stdin_fd_);
}

std::string StandIn::base_url() const { return "https://127.0.0.1:" + std::to_string(port_); }

std::filesystem::path StandIn::ca_file() const { return dir_.path() / "certs" / "ca.pem"; }

// A route's whole spec is replaced, and the config file is rewritten at once.
void StandIn::answer(const std::string& route, const nlohmann::json& spec) {
    routes_[route] = spec;
    write_config();
}

// An empty object means no routes. The log is truncated, so received() then returns nothing.
void StandIn::reset() {
    routes_ = nlohmann::json::object();
    write_config();
    write_file(dir_.path() / "requests.jsonl", "");
}

void StandIn::write_config() const {
    // Renamed into place so the service never reads a half-written file.
    const auto final_path = dir_.path() / "config.json";
    const auto temp_path = dir_.path() / "config.json.tmp";
    write_file(temp_path, routes_.dump());
    // On POSIX, rename within one folder replaces the target in one step.
    std::filesystem::rename(temp_path, final_path);
}

// Each non-empty line is one request. at() throws if a field is missing, headers are [name, value]
// pairs in order, and the body is stored as hex so its exact bytes come back.
std::vector<ReceivedRequest> StandIn::received() const {
    std::vector<ReceivedRequest> requests;
    std::ifstream in(dir_.path() / "requests.jsonl", std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const auto entry = nlohmann::json::parse(line);
        ReceivedRequest request;
        request.method = entry.at("method").get<std::string>();
        request.target = entry.at("target").get<std::string>();
        request.path = entry.at("path").get<std::string>();
        for (const auto& header : entry.at("headers")) {
            request.headers.push_back({header.at(0).get<std::string>(), header.at(1).get<std::string>()});
        }
        request.body = hex_decode(entry.at("body_hex").get<std::string>());
        requests.push_back(std::move(request));
    }
    return requests;
}

// These statics are shared by every test of a suite, between SetUpTestSuite and TearDownTestSuite.
std::unique_ptr<StandIn> StandInTest::service_;
std::string StandInTest::start_error_;

// The exception is caught so the suite still runs. Each test then fails in SetUp with the saved
// message instead of dereferencing a null service_.
void StandInTest::SetUpTestSuite() {
    try {
        service_ = std::make_unique<StandIn>();
    } catch (const std::exception& e) {
        start_error_ = e.what();
    }
}

void StandInTest::TearDownTestSuite() { service_.reset(); }

// A failed ASSERT in SetUp stops the test before its body runs.
void StandInTest::SetUp() {
    ASSERT_TRUE(service_) << start_error_;
    service_->reset();
}

}  // namespace ribbonfall::service::testing
