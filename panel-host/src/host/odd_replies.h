// Odd host replies drawn from a seed: a quarter of the host's replies
// missing, empty or odd, so that a panel meets what a host with a strange
// facility would answer. validate draws them, and a replay draws them again
// from the same seed (the script line odd-replies SEED).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "host/session.h"

namespace vorn::panelhost {

// A small generator whose sequence for a seed is the same on every platform
// and compiler (the standard distributions are not).
class RandomSource {
  public:
    explicit RandomSource(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    // A number from 0 to bound - 1 (bound > 0).
    std::uint32_t below(std::uint32_t bound);
    bool chance(std::uint32_t percent) { return below(100) < percent; }

  private:
    std::uint64_t state_;
};

// One of the texts a host might send where a panel expects something
// plainer: empty, blanks, signs, numbers out of range, quotes, odd bytes.
std::string oddText(RandomSource& random);
// A text of the characters that panels split and compare on, mostly short,
// now and then a few thousand long.
std::string garbageText(RandomSource& random);

// A quarter of the host's replies missing, empty or odd, drawn from a seed.
class OddReplies {
  public:
    explicit OddReplies(std::uint64_t seed);
    // Changes the host's `reply`, or leaves it.
    void apply(std::optional<std::string>& reply);
    std::uint64_t count() const noexcept { return count_; }

  private:
    RandomSource random_;
    std::uint64_t count_ = 0;
};

// From now on the host of `session` answers with odd replies drawn from
// `seed`, for this panel and the panels it rebuilds.
std::shared_ptr<OddReplies> installOddReplies(Session& session, std::uint64_t seed);

}  // namespace vorn::panelhost
