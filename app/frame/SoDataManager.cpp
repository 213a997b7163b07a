/*
 * Builds the configuration records when the component awakes and answers address lookups from
 * them. Init comes after that: it registers the JSON conversions and prepares the chat parameters,
 * loading the records itself if they are not there yet. The static Url calls work with or without
 * an instance.
 */
#include "app/frame/SoDataManager.h"

#include "engine/core/ComponentRegistry.h"
#include "engine/json/JsonMapper.h"
#include "engine/log/Log.h"

namespace pibo {

void SoDataManager::serialize(engine::FieldBinder& b) {
    MonoSington::serialize(b);
    b("soData_LevelExp", levelTableName_);
}

void SoDataManager::awake() {
    MonoSington::awake();
    // An object already marked for destruction after the base call loads nothing.
    if (gameObject()->isMarkedForDestroy()) return;
    loadAssets();
}

void SoDataManager::loadAssets() {
    auto* cfg = AppConfig::Instance();
    urlData = std::make_shared<UrlData>(UrlData::fromConfig(*cfg));
    soData_LevelExp = std::make_shared<PlayerDataConf>(PlayerDataConf::load(levelTableName_));
    tulinData = std::make_shared<TulinData>(TulinData::fromConfig(cfg->section("tuling")));
    baiduApiData = std::make_shared<BaiduApiData>();
    Json b = cfg->section("baidu");
    // A missing grant_Type keeps the record's own default, while the other three fields fall back
    // to an empty string.
    baiduApiData->grant_Type = b.value("grant_Type", baiduApiData->grant_Type);
    baiduApiData->client_ID = b.value("apiKey", std::string());
    baiduApiData->client_Secret = b.value("secretKey", std::string());
    baiduApiData->getTokenAPIPath = b.value("tokenUrl", std::string());
}

void SoDataManager::Init() {
    engine::JsonMapper::global().registerStandardConversions();
    // A set tulinData is the sign that loadAssets has run; the next line dereferences it, so it
    // must exist by then.
    if (!tulinData) loadAssets();
    tulinData->InitChatRequestParam([] { engine::Log::log("sodatamanager init success"); });
    engine::Log::log("sodatamanager init done  " + ToString());
}

namespace {
template <class Key>
std::string urlOf(Key key) {
    if (auto* so = SoDataManager::Instance(); so && so->urlData) return so->urlData->Get(key);
    // Without loaded lists, each call reads them from the configuration again.
    return UrlData::fromConfig(*AppConfig::Instance()).Get(key);
}
}  // namespace

std::string SoDataManager::Url(UrlKey key) { return urlOf(key); }
std::string SoDataManager::Url(NewUrlKey key) { return urlOf(key); }

std::string SoDataManager::ToString() const { return tulinData ? tulinData->ToString() : std::string("null"); }

}  // namespace pibo

ENGINE_COMPONENT(pibo::SoDataManager)
