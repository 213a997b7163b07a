#pragma once
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace engine {

// Values kept per engine, one of each type, made with their parameterless constructor on first
// use and destroyed with the engine in the reverse order of their creation.
class SlotStore {
public:
    SlotStore() = default;
    SlotStore(const SlotStore&) = delete;
    SlotStore& operator=(const SlotStore&) = delete;
    ~SlotStore() { clear(); }

    template <class V>
    V& get() {
        if (auto it = index_.find(key<V>()); it != index_.end()) return *static_cast<V*>(order_[it->second].get());
        auto v = std::make_shared<V>();
        V& ref = *v;
        index_.emplace(key<V>(), order_.size());
        order_.push_back(std::move(v));
        return ref;
    }

    template <class V>
    V* find() {
        auto it = index_.find(key<V>());
        return it == index_.end() ? nullptr : static_cast<V*>(order_[it->second].get());
    }

    // A value's destructor may reach another slot, even one already gone (made anew then, and
    // destroyed in its turn): each value is taken out before it is destroyed.
    void clear() {
        while (!order_.empty()) {
            std::shared_ptr<void> last = std::move(order_.back());
            order_.pop_back();
            for (auto it = index_.begin(); it != index_.end(); ++it)
                if (it->second == order_.size()) {
                    index_.erase(it);
                    break;
                }
            last.reset();
        }
    }

private:
    // One address per type; unique across the program's shared libraries, as any template static is.
    template <class V>
    static const void* key() {
        static const char k = 0;
        return &k;
    }

    std::unordered_map<const void*, size_t> index_;
    std::vector<std::shared_ptr<void>> order_;
};

}  // namespace engine
