// The reply tokenizer, the dotted command parser and the quoting of command
// arguments work a word or a block of characters at a time. Here each is set
// against the plain rule, applied one character at a time, on many texts
// whose separators fall at every place in and across those words and blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "test_cases.h"
#include "test_host.h"
#include "test_panel.h"
#include "vorn/decode_vorn_string.h"
#include "vorn/parsed_command.h"

namespace vorn::test {
namespace {

using test::operator<<;

// What a split leaves: the copy with its NULs, and each token or part as an
// offset into it (-1 for an entry that is the shared empty text).
struct Split {
    std::string buffer;
    std::vector<int> starts;
    bool hasValue = false;
    int value = -1;
};

// The tokenizer's rule, position by position.
Split decodeByCharacters(const std::string& text, char quote) {
    Split split;
    if (text.empty()) {
        return split;
    }
    std::string b = text;
    split.starts.push_back(0);
    bool inGroup = false;
    for (std::size_t i = 0; i < b.size(); ++i) {
        const char c = b[i];
        bool begins = false;
        if (!inGroup) {
            if (c == quote) {
                b[i] = '\0';
                inGroup = true;
            } else if (c == ' ') {
                b[i] = '\0';
            } else {
                begins = i > 0 && b[i - 1] == '\0';
            }
        } else if (c == quote) {
            b[i] = '\0';
            inGroup = false;
            begins = b[i - 1] == '\0';
        } else {
            begins = b[i - 1] == '\0';
        }
        if (begins) {
            if (split.starts.size() == 32) {
                break;
            }
            split.starts.push_back(static_cast<int>(i));
        }
    }
    split.buffer = b;
    return split;
}

// The dotted command rule, position by position.
Split parseByCharacters(const std::string& text) {
    Split split;
    if (text.empty()) {
        return split;
    }
    std::string b = text;
    for (std::size_t i = 0; i < b.size() && split.starts.size() < 32; ++i) {
        if (b[i] == '.') {
            b[i] = '\0';
            split.starts.push_back(static_cast<int>(i + 1));
        } else if (b[i] == '=') {
            b[i] = '\0';
            split.hasValue = true;
            split.value = static_cast<int>(i + 1);
            break;
        }
    }
    split.buffer = b;
    return split;
}

// Where `entry` points: an offset into `buffer`, or -1 when it is outside it
// (and then it must read as the empty text).
int offsetIn(const char* entry, const char* buffer, std::size_t length) {
    if (buffer != nullptr && entry >= buffer && entry <= buffer + length) {
        return static_cast<int>(entry - buffer);
    }
    EXPECT_STREQ(entry, "");
    return -1;
}

// Texts made of the characters in `alphabet`, of every length up to
// `longest`, with runs of each character, so that separators fall at every
// position of a word and a block and on either side of their edges.
std::vector<std::string> textsOf(const std::string& alphabet, std::size_t longest, int count) {
    std::mt19937 random(20260611);
    std::vector<std::string> texts;
    for (int n = 0; n < count; ++n) {
        const std::size_t length = static_cast<std::size_t>(n) % (longest + 1);
        std::string text;
        while (text.size() < length) {
            const char c = alphabet[random() % alphabet.size()];
            text.append(1 + random() % 3, c);
        }
        text.resize(length);
        texts.push_back(text);
    }
    return texts;
}

struct QuoteCase {
    const char* name;
    char quote;
};

class DecodeAgrees : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(DecodeAgrees, WithTheRuleCharacterByCharacter) {
    const char quote = GetParam().quote;
    std::string alphabet = std::string("ab ' \"\t") + quote;
    alphabet.erase(std::remove(alphabet.begin(), alphabet.end(), '\0'), alphabet.end());
    // Short texts, texts over several blocks, and texts of 30 to 40 tokens
    // that reach the limit at every place of a block.
    std::vector<std::string> texts = textsOf(alphabet, 150, 6000);
    // An empty group, or a plain word where the quote is NUL, which no text
    // can hold.
    const std::string group = quote == '\0' ? std::string(" g") : std::string(" ") + quote + quote;
    for (int words = 28; words <= 40; ++words) {
        for (int pad = 0; pad < 16; ++pad) {
            std::string text(static_cast<std::size_t>(pad), 'x');
            for (int w = 0; w < words; ++w) {
                text += w % 5 == 4 ? group : " w" + std::to_string(w);
            }
            texts.push_back(text);
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        const decodeVORNString d(text.c_str(), quote);
        const Split expected = decodeByCharacters(text, quote);
        ASSERT_EQ(d.tokenCount, static_cast<int>(expected.starts.size()));
        ASSERT_EQ(d.buffer == nullptr, text.empty());
        if (d.buffer != nullptr) {
            ASSERT_EQ(std::string(d.buffer, text.size()), expected.buffer);
            ASSERT_EQ(d.buffer[text.size()], '\0');
        }
        for (int i = 0; i < decodeVORNString::MAX_TOKENS; ++i) {
            const int at = offsetIn(d.tokens[i], d.buffer, text.size());
            ASSERT_EQ(at, i < d.tokenCount ? expected.starts[static_cast<std::size_t>(i)] : -1)
                << "token " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Quotes, DecodeAgrees,
                         ::testing::Values(QuoteCase{"single quote", '\''},
                                           QuoteCase{"double quote", '"'},
                                           QuoteCase{"the space itself", ' '},
                                           QuoteCase{"a byte above 127", '\xE9'},
                                           QuoteCase{"NUL, which no text holds", '\0'}));

TEST(ParseAgrees, WithTheRuleCharacterByCharacter) {
    std::vector<std::string> texts = textsOf("ab.=", 200, 6000);
    for (int parts = 28; parts <= 36; ++parts) {
        for (int pad = 0; pad < 16; ++pad) {
            std::string text(static_cast<std::size_t>(pad), 'h');
            for (int p = 0; p < parts; ++p) {
                text += ".p" + std::to_string(p);
            }
            texts.push_back(text + "=v.w=x");
        }
    }
    for (const std::string& text : texts) {
        SCOPED_TRACE("text \"" + text + "\"");
        const ParsedCommand parsed(text.c_str());
        const Split expected = parseByCharacters(text);
        ASSERT_EQ(parsed.partCount, static_cast<int>(expected.starts.size()));
        ASSERT_EQ(parsed.hasValue, expected.hasValue);
        ASSERT_EQ(parsed.buffer == nullptr, text.empty());
        if (parsed.buffer != nullptr) {
            ASSERT_EQ(std::string(parsed.buffer, text.size()), expected.buffer);
            ASSERT_EQ(offsetIn(parsed.command, parsed.buffer, text.size()), 0);
        }
        ASSERT_EQ(offsetIn(parsed.value, parsed.buffer, text.size()), expected.value);
        for (int i = 0; i < ParsedCommand::MAX_PARTS; ++i) {
            const int at = offsetIn(parsed.parts[i], parsed.buffer, text.size());
            ASSERT_EQ(at, i < parsed.partCount ? expected.starts[static_cast<std::size_t>(i)] : -1)
                << "part " << i;
        }
    }
}

std::string quotedByCharacters(const std::string& text) {
    std::string out;
    for (const char c : text) {
        out += c == '\'' ? '`' : c;
    }
    return out;
}

TEST(QuotingAgrees, WithTheRuleCharacterByCharacter) {
    // Arguments of every length to 40 with quotes anywhere, and arguments
    // long enough that the command leaves the stack for the heap.
    std::vector<std::string> texts = textsOf("ab'", 40, 2000);
    for (const std::size_t n : {100u, 255u, 256u, 300u, 1000u}) {
        texts.push_back(std::string(n, 'x') + "'" + std::string(n / 3, '\''));
    }
    TestHost host;
    TestPanel panel(&host, "");
    for (std::size_t i = 0; i + 3 < texts.size(); i += 4) {
        const std::string& property = texts[i];
        const std::string& value = texts[i + 1];
        const std::string& panelId = texts[i + 2];
        const std::string& control = texts[i + 3];
        panel.textPut(property.c_str(), value.c_str(), panelId.c_str(), control.c_str());
        const std::vector<std::string> sent = host.takeCommands();
        ASSERT_EQ(sent.size(), 1u);
        ASSERT_EQ(sent[0], "TP '" + quotedByCharacters(property) + "=" + quotedByCharacters(value) +
                               "' '" + quotedByCharacters(panelId) + "' '" +
                               quotedByCharacters(control) + "'");
    }
}

}  // namespace
}  // namespace vorn::test
