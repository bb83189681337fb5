#pragma once

#include <sys/types.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "service/http_client.hpp"
#include "service/settings.hpp"

namespace ribbonfall::service::testing {

// A fresh directory under the system's temporary folder, removed with its contents.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// A local port on which nothing listens (it was free a moment ago).
int unused_port();

void write_file(const std::filesystem::path& path, std::string_view content);

struct ReceivedRequest {
    std::string method;
    std::string target;  // as sent, query included
    std::string path;
    HttpHeaders headers;
    std::string body;  // exact bytes

    // Values of every header called name (case-insensitive), in order.
    std::vector<std::string> header_values(std::string_view name) const;
};

// A plain-HTTP (no TLS) listener on a local port that answers every request
// with one fixed response; it counts the requests it answered.
class PlainHttpServer {
public:
    explicit PlainHttpServer(std::string response);  // throws std::runtime_error when it cannot listen
    ~PlainHttpServer();
    PlainHttpServer(const PlainHttpServer&) = delete;
    PlainHttpServer& operator=(const PlainHttpServer&) = delete;

    int port() const { return port_; }
    std::string url(std::string_view path) const;
    int answered() const { return answered_; }

private:
    void serve();

    std::string response_;
    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<int> answered_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

// tests/service/stand_in.py running in a child process on its own certificates.
class StandIn {
public:
    StandIn();  // throws std::runtime_error when the service does not come up
    ~StandIn();
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

    int port() const { return port_; }
    std::string base_url() const;
    std::filesystem::path ca_file() const;
    VendorSettings settings() const { return {base_url(), ca_file().string()}; }
    std::string url(std::string_view path) const { return settings().url(path); }

    // How to answer "<METHOD> <path>" from now on (see stand_in.py for the fields).
    void answer(const std::string& route, const nlohmann::json& spec);
    // Back to the default answers, with nothing received.
    void reset();
    std::vector<ReceivedRequest> received() const;

private:
    void write_config() const;

    TempDir dir_;
    nlohmann::json routes_ = nlohmann::json::object();
    pid_t pid_ = -1;
    int stdin_fd_ = -1;
    int port_ = 0;
};

// Tests share one running service per suite; every test starts from the defaults.
class StandInTest : public ::testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    static StandIn& service() { return *service_; }

private:
    static std::unique_ptr<StandIn> service_;
    static std::string start_error_;
};

}  // namespace ribbonfall::service::testing
