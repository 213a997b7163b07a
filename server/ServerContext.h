#pragma once
// What every route group shares: options, state, clock, logs and the content.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "AccountStore.h"
#include "AudioRegistry.h"
#include "Content.h"
#include "Database.h"
#include "FaultInjector.h"
#include "Request.h"
#include "RequestLog.h"
#include "ServerOptions.h"
#include "ServiceClock.h"
#include "SpeechSynth.h"
#include "StopSignal.h"
#include "UtteranceQueue.h"

namespace pibo::server {

class ServerContext {
 public:
  ServerContext(ServerOptions opts, std::string dataDir);

  ServerOptions options;
  std::string dataDir;  // resolved folder of served data (may be empty)
  std::atomic<int> port{0};

  ServiceClock clock;
  StopSignal stop;
  RequestLog log;
  FaultInjector faults;
  std::unique_ptr<Database> database;
  Database& db;
  AccountStore accounts;
  Content content;
  SpeechSynth synth;
  AudioRegistry audio;
  UtteranceQueue utterances;

  const ServiceCredentials& creds() const { return options.credentials; }
  BackendSettings settings() const;
  void setVersion(const std::string& adrVersion, const std::string& adrUrl);

  // Base of the URLs in replies: the configured public URL when there is one, else
  // "http://host:port" as the client addressed us (Host header when it is well-formed).
  std::string baseUrl(const Request& req) const;
  // http:// or https://, a host, an optional port and path; no query, no credentials.
  static bool validPublicUrl(const std::string& url);
  std::string audioUrl(const Request& req, const std::string& text);

 private:
  mutable std::mutex settingsMutex_;
};

}  // namespace pibo::server
