#pragma once
#include <string>

namespace pibo {

// Baidu OAuth credentials kept with the configuration.
struct BaiduApiData {
    std::string grant_Type = "client_credentials";
    std::string client_ID;
    std::string client_Secret;
    std::string getTokenAPIPath;
};

}  // namespace pibo
