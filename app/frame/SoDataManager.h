#pragma once
#include <memory>
#include <string>

#include "app/frame/BaiduApiData.h"
#include "app/frame/MonoSington.h"
#include "app/frame/PlayerDataConf.h"
#include "app/frame/TulinData.h"
#include "app/frame/UrlData.h"

namespace pibo {

// Holds the configuration assets of the scenes: URL lists, level table, Tuling and Baidu records.
class SoDataManager : public MonoSington<SoDataManager> {
public:
    std::shared_ptr<UrlData> urlData;
    std::shared_ptr<PlayerDataConf> soData_LevelExp;
    std::shared_ptr<TulinData> tulinData;
    std::shared_ptr<BaiduApiData> baiduApiData;

    void awake() override;
    void serialize(engine::FieldBinder& b) override;
    // Registers the reply conversions and prepares the Tuling parameters.
    void Init();
    std::string ToString() const;

    // The address of a request: from the scene's URL lists, or the configuration's where the
    // scene has no data manager (the loading scene).
    static std::string Url(UrlKey key);
    static std::string Url(NewUrlKey key);

private:
    void loadAssets();
    std::string levelTableName_ = "PlayerDataConf";
};

}  // namespace pibo
