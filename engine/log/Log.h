#pragma once
#include <charconv>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

namespace engine {

enum class LogLevel { Log, Warning, Error, Assertion };

// The process-wide debug log. Every line is masked (SecretMasker::shared) before any sink sees
// it. Callable from any thread; sinks may be called from the thread that logs.
//
//     Log::log("reqEat>>>", reply);
//     Log::error("FIleManager>>WriteAudio>>", e.what());
class Log {
public:
    using Sink = std::function<void(LogLevel level, const std::string& line)>;

    static int addSink(Sink sink);
    static void removeSink(int id);
    static void clearSinks();
    // Writes "[warning] line" and the like to standard error.
    static int addStderrSink();

    // Secrets to mask in every line (empty values are ignored).
    static void addSecret(std::string value);
    static void removeSecret(const std::string& value);

    static void write(LogLevel level, std::string_view text);

    template <class... Parts>
    static void log(const Parts&... parts) {
        write(LogLevel::Log, join(parts...));
    }
    template <class... Parts>
    static void warning(const Parts&... parts) {
        write(LogLevel::Warning, join(parts...));
    }
    template <class... Parts>
    static void error(const Parts&... parts) {
        write(LogLevel::Error, join(parts...));
    }
    template <class... Parts>
    static void assertion(const Parts&... parts) {
        write(LogLevel::Assertion, join(parts...));
    }

    static std::string_view levelName(LogLevel level);

    // Parts are joined without separators: text as it is, booleans as "True"/"False", numbers in
    // decimal, JSON as its text.
    template <class... Parts>
    static std::string join(const Parts&... parts) {
        std::string out;
        (append(out, parts), ...);
        return out;
    }

private:
    template <class T>
    static void append(std::string& out, const T& part) {
        if constexpr (std::is_same_v<T, bool>) {
            out += part ? "True" : "False";
        } else if constexpr (std::is_same_v<T, char>) {
            out += part;
        } else if constexpr (std::is_arithmetic_v<T>) {
            char buf[64];
            auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, part);
            if (ec == std::errc()) out.append(buf, ptr);
        } else if constexpr (requires { part.dump(); }) {
            out += part.dump();  // a JSON tree, as its text
        } else {
            out += std::string_view(part);
        }
    }
};

}  // namespace engine
