/*
 * Builds bundles in memory with BundleWriter and checks what AssetBundle gives back: names, object
 * trees, raw bytes and the bundle list. Damaged or oversized input must come back as a null bundle
 * with an error text. The manifest tests tie a manifest to its bundle through the CRC of the
 * bundle's bytes. Nearly all input is made on the spot; one archive is read from the test data.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/BundleWriter.h"
#include "support/TempDir.h"

using namespace engine;

namespace {

// The text ends up at children[0].components[0].text, the path the round-trip test reads back.
Json panel(const std::string& text) {
    return Json{
        {"name", "uipanel"},
        {"children", Json::array({Json{{"name", "Notice"},
                                       {"components", Json::array({Json{{"type", "Text"}, {"text", text}}})}}})}};
}

// The check is not fatal: a file that can't be opened is reported and read as an empty string, so
// the calling test still runs on.
std::string readData(const std::string& name) {
    std::ifstream in(std::string(PIBO_SOURCE_DIR) + "/tests/engine/data/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The writer is taken as const, so one writer can be finished more than once, as the equal-bytes
// check does.
std::string build(const BundleWriter& w) {
    std::string bytes, error;
    EXPECT_TRUE(w.finish(bytes, error)) << error;
    return bytes;
}

TEST(AssetBundleTest, AWrittenBundleReadsBackWithItsObjectsFilesAndList) {
    BundleWriter w;
    // The length 8 is needed for the text file: 4 + 1 + 3 bytes with a zero in the middle. Built
    // from the literal alone, the string would end after "line".
    w.addObject("uipanel", panel("你好"))
        .addFile("notice.txt", std::string("line\0two", 8))
        .listBundles({"uipanel", "extra"});
    const std::string bytes = build(w);
    EXPECT_EQ(bytes, build(w)) << "the same content gives the same bytes, so its CRC stays";

    std::string error;
    auto ab = AssetBundle::loadFromMemory(bytes, "Android", error);
    ASSERT_TRUE(ab) << error;
    // Names come in the order they were added, and the bundle list does not show up among them.
    EXPECT_EQ(ab->assetNames(), (std::vector<std::string>{"uipanel", "notice.txt"}));
    auto root = ab->loadAsset("uipanel");
    ASSERT_TRUE(root);
    ASSERT_TRUE(root->isObject());
    EXPECT_EQ(root->tree()->at("children")[0]["components"][0]["text"], "你好");
    EXPECT_EQ(root, ab->loadAsset("uipanel")) << "one asset object per name";
    EXPECT_EQ(ab->loadAsset("notice.txt")->bytes(), std::string("line\0two", 8));
    EXPECT_FALSE(ab->loadAsset("missing"));
    EXPECT_EQ(ab->allAssetBundles(), (std::vector<std::string>{"uipanel", "extra"}));

    // A bundle that is not a main bundle lists nothing.
    BundleWriter plain;
    plain.addObject("uipanel", panel("x"));
    auto p = AssetBundle::loadFromMemory(build(plain), "uipanel", error);
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->allAssetBundles());
}

TEST(AssetBundleTest, UnloadingWithItsObjectsTakesTheAssetsAlong) {
    BundleWriter w;
    w.addObject("uipanel", panel("x"));
    const std::string bytes = build(w);
    for (bool withObjects : {false, true}) {
        SCOPED_TRACE(withObjects);
        std::string error;
        auto ab = AssetBundle::loadFromMemory(bytes, "uipanel", error);
        // The asset is held across the unload so that its own state can be checked after the
        // bundle has gone.
        auto root = ab->loadAsset("uipanel");
        ab->unload(withObjects);
        EXPECT_FALSE(ab->isLoaded());
        EXPECT_FALSE(ab->loadAsset("uipanel"));
        EXPECT_EQ(root->unloaded(), withObjects);
        EXPECT_EQ(root->tree() == nullptr, withObjects);
        if (withObjects) EXPECT_FALSE(instantiate(*root, nullptr));
    }
}

TEST(AssetBundleTest, BrokenFilesAreRefusedWithAReason) {
    BundleWriter w;
    w.addObject("uipanel", panel("x")).addFile("big.bin", std::string(4000, 'a'));
    const std::string good = build(w);
    BundleWriter notJson;
    notJson.addFile("x.prefab", "not json");
    // 60,000 levels of children in a couple of kilobytes once packed.
    std::string deepTree;
    // Every opening piece gets its closing "]}" below, so the text is valid JSON and only its
    // depth can be the reason for refusal.
    for (int i = 0; i < 60000; ++i) deepTree += "{\"children\":[";
    deepTree += "{}";
    for (int i = 0; i < 60000; ++i) deepTree += "]}";
    BundleWriter deep;
    // The first entry is good; one bad entry is enough to refuse the whole bundle.
    deep.addObject("uipanel", panel("x")).addFile("deep.prefab", deepTree);
    // Each entry under the per-entry cap, together far over what a bundle may hold.
    BundleWriter heavy;
    // 48 << 20 is 48 MiB for each entry, 144 MiB for the three.
    for (const char* n : {"a.bin", "b.bin", "c.bin"}) heavy.addFile(n, std::string(48 << 20, '\0'));
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"empty", ""},
        {"garbage", "{\"code\": 200, \"data\": [1, 2"},
        {"cut in the middle", good.substr(0, good.size() / 2)},
        {"an object tree that is not JSON", build(notJson)},
        {"an object tree nested 60,000 deep", build(deep)},
        {"entries that together pass the total cap", build(heavy)},
        // A central directory cut short, for which the archive library gives no error text.
        {"a cut directory", readData("bundle-cut-directory.zip")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh string for each case, so a reason left by the case before can't satisfy the
        // check below.
        std::string error;
        EXPECT_FALSE(AssetBundle::loadFromMemory(c.bytes, "uipanel", error));
        EXPECT_FALSE(error.empty());
    }
    TempDir dir;
    std::string error;
    EXPECT_FALSE(AssetBundle::loadFromFile(dir.file("none"), error));
    // The uncut bytes load, which shows that the cut case fails because of the cut. The bundle
    // takes its name from the file.
    dir.write("uipanel", good);
    auto ab = AssetBundle::loadFromFile(dir.file("uipanel"), error);
    ASSERT_TRUE(ab) << error;
    EXPECT_EQ(ab->name(), "uipanel");
    EXPECT_EQ(ab->loadAsset("big.bin")->bytes(), std::string(4000, 'a'));
}

// The first case splits into "ManifestFileVersion", " 0\nCRC" and " 2893402843\nAssets". The third
// piece is returned untrimmed, with the leading space and the start of the next line, and ends at
// the next colon or at the end of the text. With fewer than two colons there is no field.
TEST(BundleManifestTest, TheCrcFieldIsTheThirdPieceBetweenColons) {
    struct Case {
        const char* text;
        std::optional<std::string> field;
    };
    const Case cases[] = {
        {"ManifestFileVersion: 0\nCRC: 2893402843\nAssets:\n- uipanel\n", " 2893402843\nAssets"},
        {"ManifestFileVersion: 0\nCRC: 17", " 17"},
        {"ManifestFileVersion: 0\nCRC 17\n", std::nullopt},
        {"", std::nullopt},
        {"<html>oops</html>", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(BundleManifest::crcField(c.text), c.field);
    }
}

TEST(BundleManifestTest, AWrittenManifestMatchesItsBundleAndNoOther) {
    // These bytes are no loadable archive; the manifest functions work on the bytes alone.
    const std::string bundle = "PK\x03\x04 some bundle bytes";
    const std::string m = BundleManifest::write(bundle, {"uipanel"});
    EXPECT_EQ(BundleManifest::crcValue(m), BundleManifest::crc32(bundle));
    EXPECT_EQ(BundleManifest::crc32("123456789"), 0xCBF43926u) << "the standard CRC-32";
    EXPECT_TRUE(BundleManifest::matches(m, bundle));
    std::string changed = bundle;
    // Flipping the lowest bit turns the final "s" into "r" and keeps the length, so only the
    // content differs.
    changed.back() ^= 1;
    EXPECT_FALSE(BundleManifest::matches(m, changed));
    EXPECT_FALSE(BundleManifest::matches(m, bundle.substr(0, bundle.size() - 1)));
    // Here a third piece exists but holds no number, which must count as no match.
    EXPECT_FALSE(BundleManifest::matches("ManifestFileVersion: 0\nCRC: x12\n", bundle));
    EXPECT_FALSE(BundleManifest::matches("garbage", bundle));
    // Two manifests of one bundle have equal CRC fields; of different bundles, different ones.
    EXPECT_EQ(BundleManifest::crcField(m), BundleManifest::crcField(BundleManifest::write(bundle)));
    EXPECT_NE(BundleManifest::crcField(m), BundleManifest::crcField(BundleManifest::write(changed)));
}

}  // namespace
