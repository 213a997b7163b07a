/*
 * Runs a small HTTP server on its own thread, which fetches a requested path from the upstream
 * port and answers with the result. The port is bound in the constructor, so url() is valid once
 * the object exists.
 */
#pragma once
#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

// Passes GETs through to pibo-server, but ends the connection half-way through the body of one
// path (its full length announced): a download cut in the middle.
class CuttingProxy {
public:
    CuttingProxy(int upstream, std::string cutPath) : upstream_(upstream), cutPath_(std::move(cutPath)) {
        http_.Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
            httplib::Client c("127.0.0.1", upstream_);
            auto up = c.Get(req.path);
            if (!up) {
                res.status = 502;
                return;
            }
            res.status = up->status;
            if (req.path != cutPath_) return res.set_content(up->body, "application/octet-stream");
            // Shared with the provider below, which runs after this handler has returned and up is
            // gone.
            auto body = std::make_shared<std::string>(up->body);
            res.set_content_provider(body->size(), "application/octet-stream",
                                     [body](size_t offset, size_t, httplib::DataSink& sink) {
                                         // For a 20-byte body the first call sends 10 bytes; the
                                         // next arrives with offset 10, and returning false ends
                                         // the connection.
                                         if (offset > 0) return false;  // the rest never comes
                                         sink.write(body->data(), body->size() / 2);
                                         return true;
                                     });
        });
        port_ = http_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { http_.listen_after_bind(); });
    }
    ~CuttingProxy() {
        // Makes listen_after_bind return; without it the join would wait forever.
        http_.stop();
        thread_.join();
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    httplib::Server http_;
    int upstream_;
    std::string cutPath_;
    int port_ = 0;
    std::thread thread_;
};
