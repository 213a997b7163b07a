/*
 * Gives a test its own randomly named folder under the system temp path, with helpers to build
 * paths and write files in it.
 */
#pragma once
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

// A scratch folder removed when the test ends; used for config trees and data directories.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("pibo-test-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports a failed removal through ec, so the destructor does not
        // throw.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    // A copy would delete the same folder a second time, while the first owner may still be using
    // it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path() const { return path_.string(); }
    std::string file(const std::string& rel) const { return (path_ / rel).string(); }
    void write(const std::string& rel, const std::string& content) const {
        auto p = path_ / rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p) << content;
    }

private:
    std::filesystem::path path_;
};
