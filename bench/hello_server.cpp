// The bare cpp-httplib server that the HTTP benchmark compares pibo-server with: one "hello"
// route, the same header and library as pibo-server, and the transport settings pibo-server
// uses (TCP_NODELAY, 128 threads, up to 1000 requests per connection), so that neither side is
// measured with connections waiting for a thread or reconnecting every few requests.
//
//   pibo_hello_server   (prints "listening on http://127.0.0.1:PORT", stops on SIGINT/SIGTERM)
#include <httplib.h>
#include <pthread.h>

#include <csignal>
#include <iostream>
#include <thread>

int main() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    httplib::Server server;
    server.set_tcp_nodelay(true);  // without it every reply waits for a delayed ACK
    server.set_keep_alive_max_count(1000);
    server.new_task_queue = [] { return new httplib::ThreadPool(128); };
    server.Get("/hello",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    server.Post("/hello",
                [](const httplib::Request&, httplib::Response& res) { res.set_content("hello", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0) return 1;
    std::thread listener([&] { server.listen_after_bind(); });
    std::cout << "listening on http://127.0.0.1:" << port << std::endl;
    int sig = 0;
    sigwait(&set, &sig);
    server.stop();
    listener.join();
    return 0;
}
