#pragma once

namespace engine {

class GameObject;

// The layout pass: content size fitters and vertical layout groups, run on demand rather than
// once a frame. Preferred sizes come from, in this order: an enabled LayoutElement's preferred
// size; a VerticalLayoutGroup (paddings, children's heights and spacing); a Text (TextMetrics);
// otherwise the largest child rect (children overlaid), or 0 without children. Children
// inactive in themselves or marked to ignore layout do not count.
class LayoutRebuilder {
public:
    // Fits and arranges `root` and every object below it: children first, then the object.
    static void rebuild(GameObject& root);
    // After a change on `obj`: rebuilds from the outermost fitter or layout group it sits in.
    static void markChanged(GameObject& obj);

    static float preferredWidth(const GameObject& obj);
    static float preferredHeight(const GameObject& obj);
    static float minWidth(const GameObject& obj);
    static float minHeight(const GameObject& obj);
    static bool takesPartInLayout(const GameObject& obj);
    static bool isLayoutNode(const GameObject& obj);
};

}  // namespace engine
