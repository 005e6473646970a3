#pragma once
// What the nonlinear devices carry from one solve into the next, kept at a good solution and
// given back after a failed one: the voltages of each device's last evaluation, which the next
// load limits its new voltages against, what that evaluation gave (currents, conductances and
// the stamps a bypassed load adds again), and the charge and current state vectors.
#include <cstddef>
#include <cstring>
#include <type_traits>
#include <vector>

namespace kq5 {

// What a family's visitWorkingValues hands its records' working values to: it takes their
// bytes when they are kept and writes them back, in the same order, when they are restored.
class WorkingValues {
public:
    WorkingValues(std::vector<std::byte>& kept) : kept_(&kept) {}
    WorkingValues(const std::vector<std::byte>& from, std::size_t& at) : from_(&from), at_(&at) {}

    template <class... T>
    void operator()(T&... values)
    {
        static_assert((std::is_trivially_copyable_v<T> && ...), "a working value is kept as its bytes");
        (Visit(values), ...);
    }

private:
    template <class T>
    void Visit(T& v)
    {
        if (kept_) {
            const auto* bytes = reinterpret_cast<const std::byte*>(&v);
            kept_->insert(kept_->end(), bytes, bytes + sizeof v);
        } else if (*at_ + sizeof v <= from_->size()) {
            std::memcpy(&v, from_->data() + *at_, sizeof v);
            *at_ += sizeof v;
        }
    }

    std::vector<std::byte>* kept_ = nullptr;
    const std::vector<std::byte>* from_ = nullptr;
    std::size_t* at_ = nullptr;
};

class DeviceWorkingState {
public:
    // Takes the working values of every nonlinear device and the state vectors.
    void Keep();
    // Writes back what the last Keep took; nothing before the first Keep.
    void Restore() const;

private:
    std::vector<std::byte> devices_;
    std::vector<double> charges_, currents_;
    bool kept_ = false;
};

}  // namespace kq5
