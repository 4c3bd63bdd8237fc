// An open-addressing hash map from 64-bit keys (pointers or integers) to small values.
// Keys and values live in two plain arrays, so a slot costs sizeof(key) + sizeof(value) and
// there is no node per entry. Linear probing with backward-shift deletion (no tombstones).
#ifndef VYR_HOST_CONTAINERS_FLAT_MAP_H
#define VYR_HOST_CONTAINERS_FLAT_MAP_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

namespace vyr::containers {

// Fibonacci hashing: multiply, keep the high bits. Spreads aligned pointers and small integers.
inline size_t hash_key(uint64_t key, int shift) {
    return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> shift);
}

template <typename Value> class FlatMap {
  public:
    FlatMap() = default;
    explicit FlatMap(size_t expected) { reserve(expected); }
    FlatMap(const FlatMap&) = delete;
    FlatMap& operator=(const FlatMap&) = delete;

    size_t size() const { return count_ + (has_zero_ ? 1 : 0); }
    bool empty() const { return size() == 0; }

    // Returns a pointer to the value of key, or null. Valid until the map changes.
    Value* find(uint64_t key) {
        if (key == 0) return has_zero_ ? &zero_value_ : nullptr;
        if (capacity_ == 0) return nullptr;
        for (size_t i = hash_key(key, shift_);; i = (i + 1) & mask()) {
            if (keys_[i] == key) return &values_[i];
            if (keys_[i] == 0) return nullptr;
        }
    }
    const Value* find(uint64_t key) const { return const_cast<FlatMap*>(this)->find(key); }

    // Stores value under key; returns true when the key was new.
    bool insert_or_assign(uint64_t key, Value value) {
        if (key == 0) {
            bool fresh = !has_zero_;
            has_zero_ = true;
            zero_value_ = value;
            return fresh;
        }
        if ((count_ + 1) * 4 > capacity_ * 3) grow();
        size_t i = hash_key(key, shift_);
        for (; keys_[i] != 0; i = (i + 1) & mask()) {
            if (keys_[i] == key) {
                values_[i] = value;
                return false;
            }
        }
        keys_[i] = key;
        values_[i] = value;
        ++count_;
        return true;
    }

    // Removes key; returns true when it was there.
    bool erase(uint64_t key) {
        if (key == 0) {
            bool had = has_zero_;
            has_zero_ = false;
            return had;
        }
        if (capacity_ == 0) return false;
        size_t i = hash_key(key, shift_);
        while (keys_[i] != key) {
            if (keys_[i] == 0) return false;
            i = (i + 1) & mask();
        }
        // Backward shift: pull later members of the probe run into the hole.
        size_t hole = i;
        for (size_t j = (hole + 1) & mask(); keys_[j] != 0; j = (j + 1) & mask()) {
            size_t home = hash_key(keys_[j], shift_);
            // Movable when its home is not inside the cyclic range (hole, j].
            bool home_in_range =
                hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
            if (!home_in_range) {
                keys_[hole] = keys_[j];
                values_[hole] = values_[j];
                hole = j;
            }
        }
        keys_[hole] = 0;
        --count_;
        return true;
    }

    void clear() {
        keys_.reset();
        values_.reset();
        capacity_ = 0;
        count_ = 0;
        shift_ = 64;
        has_zero_ = false;
    }

    void reserve(size_t expected) {
        if (expected * 4 <= capacity_ * 3) return;
        size_t cap = 8;
        while (expected * 4 > cap * 3)
            cap *= 2;
        rehash(cap);
    }

    // Calls fn(key, value&) for every entry. fn must not change the map.
    template <typename Fn> void for_each(Fn&& fn) {
        if (has_zero_) fn(uint64_t{0}, zero_value_);
        for (size_t i = 0; i < capacity_; ++i)
            if (keys_[i] != 0) fn(keys_[i], values_[i]);
    }

    size_t bytes_used() const { return capacity_ * (sizeof(uint64_t) + sizeof(Value)); }

  private:
    size_t mask() const { return capacity_ - 1; }

    void grow() { rehash(capacity_ == 0 ? 8 : capacity_ * 2); }

    void rehash(size_t cap) {
        // Both arrays are had before anything changes: without memory the map stays whole.
        auto old_keys = std::make_unique<uint64_t[]>(cap); // zeroed: every slot empty
        auto old_values = std::make_unique_for_overwrite<Value[]>(cap);
        keys_.swap(old_keys); // from here on the old arrays are in old_keys and old_values
        values_.swap(old_values);
        size_t old_cap = capacity_;
        capacity_ = cap;
        shift_ = 64;
        for (size_t c = cap; c > 1; c >>= 1)
            --shift_;
        for (size_t i = 0; i < old_cap; ++i) {
            if (old_keys[i] == 0) continue;
            size_t j = hash_key(old_keys[i], shift_);
            while (keys_[j] != 0)
                j = (j + 1) & mask();
            keys_[j] = old_keys[i];
            values_[j] = old_values[i];
        }
    }

    std::unique_ptr<uint64_t[]> keys_;
    std::unique_ptr<Value[]> values_;
    size_t capacity_ = 0;
    size_t count_ = 0; // entries in the arrays (key 0 is kept aside)
    int shift_ = 64;
    bool has_zero_ = false;
    Value zero_value_{};
};

inline uint64_t key_of(const void* p) {
    return reinterpret_cast<uintptr_t>(p);
}

} // namespace vyr::containers

#endif
