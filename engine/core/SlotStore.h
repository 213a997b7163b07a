#pragma once
#include <cstddef>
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
        if (auto it = index_.find(key<V>()); it != index_.end())
            return *static_cast<V*>(order_[it->second].value.get());
        auto v = std::make_shared<V>();
        V& ref = *v;
        index_.emplace(key<V>(), order_.size());
        order_.push_back({key<V>(), std::move(v)});
        return ref;
    }

    template <class V>
    V* find() {
        auto it = index_.find(key<V>());
        return it == index_.end() ? nullptr : static_cast<V*>(order_[it->second].value.get());
    }

    // A value's destructor may reach another slot, even one already gone (made anew then, and
    // destroyed in its turn): each value is taken out before it is destroyed.
    void clear() {
        while (!order_.empty()) {
            Slot last = std::move(order_.back());
            order_.pop_back();
            index_.erase(last.key);
            last.value.reset();
        }
    }

private:
    // One address per type; unique across the program's shared libraries, as any template static is.
    template <class V>
    static const void* key() {
        static const char k = 0;
        return &k;
    }

    struct Slot {
        const void* key;
        std::shared_ptr<void> value;
    };
    std::unordered_map<const void*, size_t> index_;  // key to its place in `order_`
    std::vector<Slot> order_;                        // in the order of creation
};

}  // namespace engine
