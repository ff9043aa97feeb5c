/*
 * Spoils about a quarter of a host's replies, drawn from a seed. installOddReplies hooks an
 * OddReplies into the session's host, and its apply then sees the replies the hook is given. All
 * draws advance one state, so a replay matches only if the replies come in the same number and
 * order; an added or dropped draw changes all that follow.
 */
#include "host/odd_replies.h"

namespace vorn::panelhost {

std::uint64_t RandomSource::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::uint32_t RandomSource::below(std::uint32_t bound) {
    return static_cast<std::uint32_t>(next() % bound);
}

namespace {

// Texts a host might send where a panel expects something plainer.
const char* const kOddTexts[] = {
    "",        " ",       "   ",        "-",           ",",           "-,-",      "7,-",
    "-,9",     "0,0",     "1,2,3",      "abc",         "'42' 7",      "42 7",     "42",
    "-1",      "0",       "2147483647", "-2147483648", "99999999999", "=",        "value=",
    "value=1", "Value=3", "a=b=c",      "all",         "'",           "''",       "`",
    "x'y",     "\t",      "\xe9\xff",   "\x01\x02",    "SRC 7",       "notify=*", "a.b.c=d",
    ".....",
};
constexpr std::uint32_t kOddCount = sizeof kOddTexts / sizeof kOddTexts[0];

// The replies' stream of a seed, apart from its events' stream.
constexpr std::uint64_t kReplyStream = 0x6A09E667F3BCC909ull;

}  // namespace

std::string oddText(RandomSource& random) {
    return kOddTexts[random.below(kOddCount)];
}

std::string garbageText(RandomSource& random) {
    static const char kCharacters[] = "0123456789-,= '`abcXYZ.\t\"\\";
    // Three in a hundred are 2000 to 4999 characters long, the rest 0 to 39.
    const std::uint32_t length = random.chance(3) ? 2000 + random.below(3000) : random.below(40);
    std::string text;
    text.reserve(length);
    for (std::uint32_t i = 0; i < length; ++i) {
        // The 1 taken off keeps the literal's closing zero byte out of the draw.
        text += kCharacters[random.below(sizeof kCharacters - 1)];
    }
    return text;
}

OddReplies::OddReplies(std::uint64_t seed) : random_(seed ^ kReplyStream) {}

void OddReplies::apply(std::optional<std::string>& reply) {
    // This draw is made for replies left alone as well, and is part of the sequence.
    if (!random_.chance(25)) {
        return;
    }
    // Counts replies picked for a change, even where a null reply is made null again.
    ++count_;
    switch (random_.below(4)) {
        case 0:
            reply.reset();
            break;
        case 1:
            reply = std::string();
            break;
        case 2:
            reply = oddText(random_);
            break;
        default:
            reply = garbageText(random_);
            break;
    }
}

std::shared_ptr<OddReplies> installOddReplies(Session& session, std::uint64_t seed) {
    auto replies = std::make_shared<OddReplies>(seed);
    // The hook shares ownership, so the generator lives on if the caller drops the returned
    // pointer.
    session.host().setReplyHook([replies](const std::string&, std::optional<std::string>& reply) {
        replies->apply(reply);
    });
    return replies;
}

}  // namespace vorn::panelhost
