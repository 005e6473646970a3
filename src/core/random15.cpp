#include "core/random15.h"

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace kq5 {

namespace {

struct Random15State {
    std::uint32_t state = 0;
    bool seeded = false;
    std::optional<std::uint32_t> testSeed;
};

Random15State& State()
{
    static Random15State s;
    return s;
}

// A seed written as a whole number from 0 to 4294967295, blanks around it allowed; none for any
// other text (a sign, a fraction, an exponent, a number too large, nothing at all).
std::optional<std::uint32_t> ParseSeed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") + 1 - first);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<std::uint32_t> EnvironmentSeed()
{
    const char* text = std::getenv("KQ5_MC_SEED");
    if (!text) return std::nullopt;
    const std::optional<std::uint32_t> seed = ParseSeed(text);
    if (!seed) {
        // The user asked for repeatable runs and would not get them: say so, once.
        static bool told = false;
        if (!told)
            std::fprintf(stderr,
                         "kq5: KQ5_MC_SEED=%s is not a number from 0 to %u; Monte Carlo runs are not repeated\n", text,
                         static_cast<unsigned>(UINT32_MAX));
        told = true;
    }
    return seed;
}

void EnsureSeeded()
{
    Random15State& s = State();
    if (s.seeded) return;
    const std::optional<std::uint32_t> fixed = FixedRandom15Seed();
    if (fixed) {
        SeedRandom15(*fixed);
        return;
    }
    // Not the program's tick count: a batch run counts its ticks from zero on a clock of its own,
    // so every run of the program would draw the same cases. The system's entropy and the wall
    // clock differ from one start to the next.
    std::uint32_t seed = static_cast<std::uint32_t>(
        std::chrono::system_clock::now().time_since_epoch().count());
    try {
        seed ^= std::random_device{}();
    } catch (const std::exception&) {
        // No entropy source: the wall clock alone.
    }
    SeedRandom15(seed);
}

}  // namespace

int Random15()
{
    EnsureSeeded();
    // A linear congruential step; the high bits are the better ones.
    Random15State& s = State();
    s.state = s.state * 214013u + 2531011u;
    return static_cast<int>((s.state >> 16) & 0x7FFFu);
}

double Random15Unit() { return Random15() / static_cast<double>(kRandom15Max); }

void SeedRandom15(std::uint32_t seed)
{
    State().state = seed;
    State().seeded = true;
}

void FixRandom15Seed(std::optional<std::uint32_t> seed)
{
    State().testSeed = seed;
    State().seeded = false;
    if (seed) SeedRandom15(*seed);
}

void RestartFixedRandom15()
{
    if (const std::optional<std::uint32_t> fixed = FixedRandom15Seed()) SeedRandom15(*fixed);
}

std::optional<std::uint32_t> FixedRandom15Seed()
{
    if (State().testSeed) return State().testSeed;
    return EnvironmentSeed();
}

}  // namespace kq5
