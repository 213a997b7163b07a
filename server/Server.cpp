/*
 * Runs the HTTP server from start to shutdown and takes each request to its reply. start() applies
 * the seed to a copy of the options, builds the shared context, then the services and their
 * routes, and runs the listener on a thread of its own. Requests arrive in handle(), which copies
 * them into the server's own Request, logs them, may answer with an injected fault, and otherwise
 * calls the handler the router finds. Admin and parent page requests skip the log and the faults.
 * stop() wakes waiting replies and joins the thread before the context they use is dropped.
 */
#include "Server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "AccountJson.h"
#include "AdminApi.h"
#include "BackendApi.h"
#include "BaiduService.h"
#include "CalendarService.h"
#include "FileService.h"
#include "HttpListener.h"
#include "ParentPage.h"
#include "QianfanService.h"
#include "Router.h"
#include "SeedFile.h"
#include "ServerContext.h"
#include "SparkService.h"
#include "TulingService.h"
#include "YoudaoService.h"

#ifndef PIBO_SERVER_DATA_DIR
// Empty when the build names no directory; resolveDataDir() then skips the built-in choice.
#define PIBO_SERVER_DATA_DIR ""
#endif

namespace pibo::server {
namespace {

// Applied twice: as the listener's own limit and again in handle() while a plain body is
// collected.
constexpr size_t kMaxBody = 32 * 1024 * 1024;

// Not a reply of any kind; never contains a marker the app looks for.
const char kGarbage[] = "<<#garbage#>> \x01\x02\xfe\xff ~~ not a reply ~~";

// The start of an envelope whose "data" text then never ends (or ends only after `size` bytes).
const char kLongHead[] = "{\"code\":200,\"data\":\"";
// Closes the text and the object, so an oversized body with room for both ends is valid JSON.
const char kLongTail[] = "\",\"msg\":\"SUCCESS\"}";
constexpr auto kEndlessFor = std::chrono::minutes(5);  // a bound for the server, not the peer

// Bytes [offset, offset + n) of the oversized body of `size` bytes.
std::string oversizedPiece(size_t offset, size_t n, size_t size) {
  // The - 1 drops the closing NUL, leaving 20 bytes of head and 18 of tail. With size 100, bytes 0
  // to 19 are head, 20 to 81 are 'a' and 82 to 99 are tail; below 38 the tail is left out. Each
  // byte depends only on its index, so pieces of any length join into the same body.
  const size_t head = sizeof kLongHead - 1, tail = sizeof kLongTail - 1;
  std::string out;
  out.reserve(n);
  for (size_t i = offset; i < offset + n && i < size; ++i) {
    if (i < head)
      out += kLongHead[i];
    else if (size >= head + tail && i >= size - tail)
      out += kLongTail[i - (size - tail)];
    else
      out += 'a';
  }
  return out;
}

// The provider runs after this function has returned, so it holds the deadline by value. It holds
// stop by reference, which works because the signal lives in the context and stop() joins the
// listener thread before dropping that.
void sendEndless(httplib::Response& res, StopSignal& stop) {
  auto until = std::chrono::steady_clock::now() + kEndlessFor;
  res.set_chunked_content_provider("application/json", [&stop, until](size_t offset, httplib::DataSink& sink) {
    if (offset == 0) return sink.write(kLongHead, sizeof kLongHead - 1);
    // A trickle: enough to keep any read deadline from firing, never a flood.
    if (stop.waitFor(std::chrono::milliseconds(20)) || std::chrono::steady_clock::now() > until) {
      sink.done();
      return true;
    }
    // 1024 bytes after each 20 ms wait is at most about 50 KB a second, or some 15 MB over the
    // five minutes.
    static const std::string chunk(1024, 'a');
    return sink.write(chunk.data(), chunk.size());
  });
}

void sendOversized(httplib::Response& res, size_t size) {
  // The full size is announced up front, but each call builds 64 KiB at most, so a huge body never
  // sits in memory whole.
  res.set_content_provider(size, "application/json", [size](size_t offset, size_t length, httplib::DataSink& sink) {
    std::string piece = oversizedPiece(offset, std::min<size_t>(length, 64 * 1024), size);
    return sink.write(piece.data(), piece.size());
  });
}

// JSON (a body, or a field that starts like JSON) nested deeper than anything the app sends;
// refused before any handler parses or prints it.
bool nestedTooDeep(const Request& req) {
  if (jsonDepthExceeds(req.body, kMaxJsonDepth)) return true;
  for (const auto& f : req.fields)
    if (!f.isFile && jsonDepthExceeds(f.value, kMaxJsonDepth)) return true;
  for (const auto& [k, v] : req.query)
    if (jsonDepthExceeds(v, kMaxJsonDepth)) return true;
  return false;
}

std::string resolveDataDir(const std::string& configured) {
  std::error_code ec;
  if (!configured.empty()) return configured;
  // The configured path and the variable are taken as given, whether or not the directory exists;
  // only the built-in one is checked. A variable that is set but empty ends the search as well.
  if (const char* env = std::getenv("PIBO_SERVER_DATA")) return env;
  std::string builtIn = PIBO_SERVER_DATA_DIR;
  if (!builtIn.empty() && std::filesystem::is_directory(builtIn, ec)) return builtIn;
  return {};
}

}  // namespace

Server::Server(ServerOptions options) : options_(std::move(options)) {}

Server::~Server() { stop(); }

// Names loopback whatever address was bound. The port is 0 before the first start and keeps its
// last value after stop().
std::string Server::baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

// The seed goes into a copy of the options, so its credentials are seen only while the context
// exists; after stop() this returns the ones passed to the constructor.
const ServiceCredentials& Server::credentials() const { return ctx_ ? ctx_->creds() : options_.credentials; }

std::string Server::dataDir() const { return ctx_ ? ctx_->dataDir : resolveDataDir(options_.dataDir); }

void Server::seedAccounts(const std::vector<Json>& accounts) {
  long long now = ctx_->clock.now();
  for (const auto& j : accounts) {
    Account base;
    // Only a usable mobile can match a kept account. Entries without one go on to the parser.
    if (j.is_object() && j.contains("mobile") && j["mobile"].is_string() &&
        ctx_->accounts.byMobile(j["mobile"].get<std::string>()))
      continue;  // state kept from an earlier run wins over the seed
    try {
      AccountInput input = AccountJson::parse(j, base, now);
      ctx_->accounts.put(input.account, input.token, input.password);
    } catch (const std::invalid_argument& e) {
      // Turned into the exception type that start() promises for a seed it cannot use.
      throw std::runtime_error(std::string("seed account: ") + e.what());
    }
  }
  // The demo account is set up only when the seed brings no accounts.
  if (accounts.empty()) {
    std::string token = options_.demoToken.empty() ? DemoAccount::kToken : options_.demoToken;
    if (auto existing = ctx_->accounts.byMobile(DemoAccount::kMobile)) {
      // Without a demoToken option, a demo account kept from an earlier run keeps the token it
      // has; the default is for a new account only.
      if (!options_.demoToken.empty()) ctx_->accounts.setToken(existing->id, token);
    } else {
      Account a;
      a.mobile = DemoAccount::kMobile;
      a.profile = {{"userName", "pibo"}, {"realName", "小明"}, {"schoolName", "Pibo小学"}};
      a.created = now;
      ctx_->accounts.put(a, token, DemoAccount::kPassword);
    }
  }
}

void Server::registerRoutes() {
  router_ = std::make_unique<Router>();
  backend_ = std::make_unique<BackendApi>(*ctx_);
  tuling_ = std::make_unique<TulingService>(*ctx_);
  qianfan_ = std::make_unique<QianfanService>(*ctx_);
  youdao_ = std::make_unique<YoudaoService>(*ctx_);
  baidu_ = std::make_unique<BaiduService>(*ctx_);
  spark_ = std::make_unique<SparkService>(*ctx_);
  calendar_ = std::make_unique<CalendarService>(*ctx_);
  files_ = std::make_unique<FileService>(*ctx_);
  // Takes references to four of the services, so it must be built after them.
  admin_ = std::make_unique<AdminApi>(*ctx_, *backend_, *calendar_, *files_, *tuling_);
  backend_->registerRoutes(*router_);
  tuling_->registerRoutes(*router_);
  qianfan_->registerRoutes(*router_);
  youdao_->registerRoutes(*router_);
  baidu_->registerRoutes(*router_);
  spark_->registerRoutes(*router_);
  calendar_->registerRoutes(*router_);
  files_->registerRoutes(*router_);
  admin_->registerRoutes(*router_);
  parent_ = std::make_unique<ParentPage>(*ctx_);
  parent_->registerRoutes(*router_);
}

int Server::start() {
  if (running_) return port_;
  // Seed values are applied to this copy, so a later start() begins again from the options given
  // to the constructor.
  ServerOptions opts = options_;
  if (!opts.publicUrl.empty() && !ServerContext::validPublicUrl(opts.publicUrl))
    throw std::runtime_error("public URL must be http(s)://host[:port][/path]: " + opts.publicUrl);
  std::vector<Json> seeded;
  if (!opts.seedFile.empty()) seeded = SeedFile::load(opts.seedFile, opts).accounts;
  ctx_ = std::make_unique<ServerContext>(opts, resolveDataDir(opts.dataDir));
  seedAccounts(seeded);
  registerRoutes();

  // A peer that goes away mid-reply must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  HttpListener::Limits limits;
  // Limits are raised to a minimum before use: a threads option of 1 gives 4, a keep-alive of 0
  // seconds gives 1000 ms. Taking the maximum before the cast also keeps a negative option from
  // becoming a huge size_t.
  limits.readyThreads = static_cast<size_t>(std::max(4, opts.threads));
  limits.maxConnections = static_cast<size_t>(std::max(1, opts.maxConnections));
  limits.headerTimeoutMs = std::max(1, opts.headerTimeoutMs);
  limits.bodyTimeoutMs = std::max(1, opts.bodyTimeoutMs);
  limits.keepAliveMs = std::max(1, opts.keepAliveSeconds) * 1000;
  limits.maxBody = kMaxBody;
  http_ = std::make_unique<HttpListener>(limits);
  // Address reuse for quick restarts, but no port sharing: a second server on a taken port must fail.
  http_->set_socket_options([](int sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  // A null reader tells handle() that there is no body to read.
  http_->Get(".*", [this](const httplib::Request& q, httplib::Response& s) { handle(q, s, nullptr); });
  http_->Post(".*", [this](const httplib::Request& q, httplib::Response& s, const httplib::ContentReader& r) {
    handle(q, s, &r);
  });
  http_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr e) {
    // Rethrowing is the way to learn the type behind an exception_ptr. Whatever is not a database
    // outage falls through to the plain 500, without its message.
    try {
      if (e) std::rethrow_exception(e);
    } catch (const DatabaseUnavailable&) {
      // Nothing was answered wrongly: the client may ask again once the database is back.
      res.set_header("Retry-After", "1");
      return sendJson(res, envelope(503, nullptr, "database unavailable"), 503);
    } catch (...) {}
    sendJson(res, envelope(500, nullptr, "internal failure"), 500);
  });

  int port = opts.port == 0 ? http_->bind_to_any_port(opts.bindAddress) : opts.port;
  if (opts.port != 0 && !http_->bind_to_port(opts.bindAddress, opts.port)) port = -1;
  // Both ways of binding report failure as a port that is not positive. The context and routes
  // exist by now while running_ is still false, so stop() would do nothing and release() has to be
  // called here.
  if (port <= 0) {
    release();
    throw std::runtime_error("cannot listen on " + opts.bindAddress + ":" + std::to_string(opts.port) + ": " +
                             HttpListener::bindFailure(opts.bindAddress, opts.port));
  }
  http_->deepenBacklog();
  port_ = port;
  ctx_->port = port;
  ctx_->stop.reset();
  // Shared with the thread so that the flag outlives this call. It covers a listener that returns
  // before the loop below sees it running; without it that loop would never end.
  auto ended = std::make_shared<std::atomic<bool>>(false);
  thread_ = std::thread([this, ended] {
    http_->listen_after_bind();
    *ended = true;
  });
  // stop() only reaches a listener that has begun to run; wait for that moment (microseconds).
  while (!http_->is_running() && !*ended) std::this_thread::yield();
  running_ = true;
  return port_;
}

void Server::stop() {
  if (!running_) return;
  ctx_->stop.trigger();  // stalls and streams end now
  http_->stop();
  // Idle keep-alive connections would otherwise hold their threads until their timeout.
  http_->closeConnections();
  // Must come before release(): the listener thread uses the context, the routes and the listener
  // itself until it returns.
  if (thread_.joinable()) thread_.join();
  release();
  running_ = false;
}

// Goes in the reverse order of construction: the admin API before the services it was given, and
// the context last, since every service was built on it.
void Server::release() {
  http_.reset();
  parent_.reset();
  admin_.reset();
  files_.reset();
  calendar_.reset();
  spark_.reset();
  baidu_.reset();
  youdao_.reset();
  qianfan_.reset();
  tuling_.reset();
  backend_.reset();
  router_.reset();
  ctx_.reset();
}

// The steps run in a fixed order: read the body, refuse admin calls from elsewhere, log, check
// nesting, apply a fault, then route. Each refusal returns at once, so the later steps may rely on
// the earlier ones.
void Server::handle(const httplib::Request& in, httplib::Response& res, const httplib::ContentReader* reader) {
  Request req;
  req.method = in.method;
  req.path = in.path;
  req.target = in.target;
  size_t q = in.target.find('?');
  // Parsed from the raw target after the first '?': "/a?x=1" passes on "x=1".
  if (q != std::string::npos) req.query = Request::parseUrlEncoded(in.target.substr(q + 1));
  for (const auto& [k, v] : in.headers) req.headers.emplace_back(k, v);
  req.contentType = in.get_header_value("Content-Type");
  req.remoteAddr = in.remote_addr;
  req.remotePort = in.remote_port;
  req.localPort = in.local_port;
  if (reader) {
    if (in.is_multipart_form_data()) {
      req.isForm = true;
      // The reader calls the first function at the start of each part and the second with its
      // bytes, possibly in several pieces, so data always belongs to the last field added.
      bool complete = (*reader)(
          [&](const httplib::MultipartFormData& part) {
            FormField f;
            f.name = part.name;
            f.filename = part.filename;
            f.contentType = part.content_type;
            // A part without a filename is still a file when its type is given and is not text:
            // "application/json" makes a file, "text/plain" or no type a plain field.
            f.isFile =
                !part.filename.empty() || (!part.content_type.empty() && part.content_type.rfind("text/", 0) != 0);
            req.fields.push_back(std::move(f));
            return true;
          },
          [&](const char* data, size_t n) {
            if (!req.fields.empty()) req.fields.back().value.append(data, n);
            return true;
          });
      if (!complete) {
        // The reader has set 413 (too large) or 400 (malformed).
        int status = res.status >= 400 ? res.status : 400;
        res.set_header("Connection", "close");
        HttpListener::closeAfterReply();
        return sendJson(res, envelope(status, nullptr, "request body not accepted"), status);
      }
    } else {
      bool tooLarge = false;
      bool complete = (*reader)([&](const char* data, size_t n) {
        // Checked before appending, so the body never grows past the limit; exactly 32 MiB is
        // still accepted.
        if (req.body.size() + n > kMaxBody) {
          tooLarge = true;
          return false;
        }
        req.body.append(data, n);
        return true;
      });
      if (tooLarge || !complete) {
        int status = tooLarge ? 413 : res.status >= 400 ? res.status : 400;
        // Part of the body may still be unread on the connection, where it would be taken for the
        // start of the next request, so the connection ends with this reply.
        res.set_header("Connection", "close");
        HttpListener::closeAfterReply();
        return sendJson(res, envelope(status, nullptr, "request body not accepted"), status);
      }
      // A prefix test, so a charset after the type does not matter. The raw body is kept next to
      // the parsed fields.
      if (req.contentType.rfind("application/x-www-form-urlencoded", 0) == 0) {
        req.isForm = true;
        for (auto& [k, v] : Request::parseUrlEncoded(req.body)) req.fields.push_back({k, v, "", "", false});
      }
    }
  }

  bool admin = req.path.rfind(AdminApi::kPrefix, 0) == 0;
  if (admin && !req.fromLoopback())
    return sendJson(res, envelope(403, nullptr, "admin routes answer loopback only"), 403);
  // The parent's page is not the app: its passwords and sessions stay out of the request log.
  bool parent = req.path == ParentPage::kPrefix || req.path.rfind(std::string(ParentPage::kPrefix) + "/", 0) == 0;
  if (!admin && !parent) {
    // Logged before the checks below, so refused and faulted requests are listed too; seq lets
    // noteFault() mark this very entry.
    long long seq = ctx_->log.record(req, ctx_->clock.now());
    if (nestedTooDeep(req)) return sendJson(res, envelope(400, nullptr, "request nested too deep"), 400);
    // Comes after the nesting check, so a request refused there takes no fault.
    if (auto fault = ctx_->faults.take(req.path)) {
      ctx_->log.noteFault(seq, FaultInjector::kindName(fault->kind));
      switch (fault->kind) {
      case FaultKind::Garbage: return sendText(res, std::string(kGarbage, sizeof kGarbage - 1), "application/json");
      case FaultKind::Http500: return sendText(res, "Internal Server Error", "text/plain", 500);
      case FaultKind::InvalidToken: return sendJson(res, envelope(-200, nullptr, "token invalid"));
      case FaultKind::BadAccount: return sendJson(res, envelope(-1, nullptr, "帐号或密码错误"));
      case FaultKind::Drop:
        if (!HttpListener::dropCurrentConnection()) {
          // Headers only, then the connection ends.
          res.set_content_provider(1024, "application/json", [](size_t, size_t, httplib::DataSink&) { return false; });
        }
        return;
      case FaultKind::Stall:
        // True means the server is stopping. When the wait simply runs out, the request goes on to
        // its handler and gets its normal reply, only late.
        if (ctx_->stop.waitFor(std::chrono::milliseconds(fault->stallMs)))
          return sendText(res, "stopping", "text/plain", 503);
        break;
      case FaultKind::Endless: return sendEndless(res, ctx_->stop);
      case FaultKind::Oversized: return sendOversized(res, static_cast<size_t>(fault->bytes));
      }
    }
  }

  // Admin requests passed over the block above, so they get their nesting check here.
  if (admin && nestedTooDeep(req)) return sendJson(res, envelope(400, nullptr, "request nested too deep"), 400);

  bool wrongMethod = false;
  // A null handler has two meanings, and wrongMethod tells them apart: 405 for a known path, 404
  // for an unknown one.
  const Handler* h = router_->find(req.method, req.path, wrongMethod);
  if (h) {
    (*h)(req, res);
    HttpListener::applyRanges(in, res);
  } else if (wrongMethod)
    sendJson(res, envelope(405, nullptr, "method not allowed"), 405);
  else
    sendJson(res, envelope(404, nullptr, "not found"), 404);
  // Replies that returned earlier, most injected faults among them, print no line; a stall that
  // ran its full time does.
  if (options_.verbose && !admin) std::cerr << req.method << ' ' << req.path << " -> " << res.status << std::endl;
}

}  // namespace pibo::server
