#pragma once
#include <functional>
#include <string>

#include "engine/ui/Graphic.h"

namespace engine {

// A label. Its preferred size follows TextMetrics; a change of text or font size re-runs the
// layout of the fitters and layout groups it sits in, so sizes read right after are current.
class Text : public Graphic {
public:
    using Observer = std::function<void(const std::string& path, const std::string& text)>;

    const std::string& text() const { return text_; }
    void setText(std::string t);
    int fontSize() const { return fontSize_; }
    void setFontSize(int size);

    // Height for the current rect width, and width of the longest line.
    float preferredHeight() const;
    float preferredWidth() const;

    void serialize(FieldBinder& b) override;

    // Called whenever a label on an object changes its text (the event log records these).
    static int addObserver(Observer fn);
    static void removeObserver(int id);

private:
    void changed();

    std::string text_;
    int fontSize_ = 14;
};

}  // namespace engine
