/*
 * Gathers archive entries in memory and turns them into zip bytes on request. The adding calls
 * chain and only append to the entry list, so entries are written in the order they were added;
 * finishing changes nothing in the writer and can be repeated.
 */
#include "engine/bundle/BundleWriter.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace engine {

namespace {

// Write callback of libarchive; `client` is the output string given to archive_write_open.
// Returning the full count reports that everything was taken.
la_ssize_t appendTo(archive*, void* client, const void* buf, size_t n) {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buf), n);
    return la_ssize_t(n);
}

}  // namespace

BundleWriter& BundleWriter::addObject(const std::string& asset, const Json& tree) {
    // The reader strips this prefix and suffix again, so "Panel" comes back as "Panel". Names are
    // not checked for duplicates here, and on loading the first one wins.
    entries_.emplace_back("assets/" + asset + ".prefab", tree.dump(1));
    assets_.push_back(asset);
    return *this;
}

BundleWriter& BundleWriter::addFile(const std::string& asset, std::string bytes) {
    entries_.emplace_back("assets/" + asset, std::move(bytes));
    assets_.push_back(asset);
    return *this;
}

BundleWriter& BundleWriter::listBundles(std::vector<std::string> names, const std::vector<uint32_t>& crcs) {
    Json m{{"AssetBundles", names}};
    if (!crcs.empty()) {
        Json c = Json::object();
        // The names and checksums pair up by index, and the shorter list sets the end: three names
        // with two checksums leave the third name without one. AssetBundle reads only the
        // "AssetBundles" list.
        for (size_t i = 0; i < names.size() && i < crcs.size(); ++i) c[names[i]] = crcs[i];
        m["CRC"] = c;
    }
    entries_.emplace_back("AssetBundleManifest", m.dump(1));
    return *this;
}

std::vector<std::string> BundleWriter::assetNames() const { return assets_; }

bool BundleWriter::finish(std::string& out, std::string& error) const {
    out.clear();
    std::unique_ptr<archive, decltype(&archive_write_free)> a(archive_write_new(), &archive_write_free);
    archive_write_set_format_zip(a.get());
    // A last block size of 1 keeps libarchive from padding the end of the output.
    archive_write_set_bytes_in_last_block(a.get(), 1);
    if (archive_write_open(a.get(), &out, nullptr, appendTo, nullptr) != ARCHIVE_OK) {
        error = archive_error_string(a.get());
        return false;
    }
    for (const auto& [path, bytes] : entries_) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> e(archive_entry_new(), &archive_entry_free);
        archive_entry_set_pathname(e.get(), path.c_str());
        archive_entry_set_filetype(e.get(), AE_IFREG);
        archive_entry_set_perm(e.get(), 0644);
        // The size must be set before the header is written, because libarchive accepts no more
        // data than the entry declares; a short count is treated as a failure below.
        archive_entry_set_size(e.get(), la_int64_t(bytes.size()));
        archive_entry_set_mtime(e.get(), 0, 0);
        if (archive_write_header(a.get(), e.get()) != ARCHIVE_OK ||
            archive_write_data(a.get(), bytes.data(), bytes.size()) != la_ssize_t(bytes.size())) {
            error = archive_error_string(a.get());
            return false;
        }
    }
    // Closing writes the zip's central directory, so it must succeed before `out` is a complete
    // archive. Leaving it to the deleter would lose the error. After a failure `out` may hold a
    // partial archive.
    if (archive_write_close(a.get()) != ARCHIVE_OK) {
        error = archive_error_string(a.get());
        return false;
    }
    return true;
}

}  // namespace engine
