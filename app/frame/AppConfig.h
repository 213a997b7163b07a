#pragma once
#include <string>

#include "app/frame/Sington.h"
#include "engine/json/Json.h"

namespace pibo {

using Json = nlohmann::ordered_json;

// The app's configuration file (config/app.json or the one given to the player): platform, data
// directory, URL lists, backend hosts, outside services and their credentials. URLs may hold
// "{backend}", replaced by the backend base URL the program runs against.
class AppConfig : public Sington<AppConfig> {
public:
    AppConfig();

    // False with one line in `error` when the file cannot be read, is not JSON or holds a known
    // key of the wrong type (nothing is loaded then).
    bool load(const std::string& path, std::string* error = nullptr);
    // Empty when `j` is a configuration object whose known keys have their types; else the problem.
    static std::string validate(const Json& j);
    void loadJson(Json j);
    void setBackend(std::string baseUrl) { backend_ = std::move(baseUrl); }
    const std::string& backend() const { return backend_; }

    // A copy of a top-level entry with "{backend}" substituted in every string.
    Json section(const std::string& name) const;
    std::string str(const std::string& section, const std::string& key, const std::string& def = "") const;
    std::string resolve(const std::string& raw) const;

    std::string platform() const;
    bool isAndroid() const { return platform() == "android"; }
    std::string dataDir() const;
    void setDataDir(std::string dir) { root_["dataDir"] = std::move(dir); }
    std::string mainHost() const { return str("hosts", "main"); }
    std::string secondHost() const { return str("hosts", "second"); }
    std::string cacheKey() const;
    bool isUseASLogin() const;
    const Json& root() const { return root_; }

private:
    void registerSecrets() const;
    Json root_ = Json::object();
    std::string backend_;
};

}  // namespace pibo
