/*
 * Passes a table of raw names to normalName and checks for each whether it is accepted, what text
 * is to be stored, and that a refusal comes with a reason.
 */
#include <gtest/gtest.h>

#include "server/http/Names.h"

namespace {

TEST(Names, OneToSixteenCharactersAfterNfcWithNothingHidden) {
    // Some literals are split in two because a \x escape takes every hex digit after it: \xae
    // followed directly by cd would become one value too large for a char.
    struct Case {
        const char* what;
        std::string raw;
        bool ok;
        std::string stored;
    } cases[] = {
        {"plain", "Ada", true, "Ada"},
        {"sixteen characters", "abcdefghijklmnop", true, "abcdefghijklmnop"},
        {"seventeen", "abcdefghijklmnopq", false, ""},
        {"sixteen Cyrillic letters, 32 bytes", "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ", true, "ЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖЖ"},
        {"CJK", "玩家一号", true, "玩家一号"},
        {"decomposed e and accent, composed", "Re\xcc\x81mi", true, "R\xc3\xa9mi"},
        {"inner space", "Ada L", true, "Ada L"},
        {"empty", "", false, ""},
        {"leading space", " Ada", false, ""},
        {"trailing space", "Ada ", false, ""},
        {"invalid UTF-8", "A\xff", false, ""},
        {"a lone continuation byte", "\x80", false, ""},
        {"zero width spaces only", "\xe2\x80\x8b\xe2\x80\x8b", false, ""},
        {"right-to-left override", "ab\xe2\x80\xae" "cd", false, ""},
        {"a control", "a\tb", false, ""},
        {"a line separator", "a\xe2\x80\xa8" "b", false, ""},
        {"private use", "\xee\x80\x80", false, ""},
        {"unassigned", "a\xf3\xa0\x80\x80", false, ""},
    };
    for (const auto& c : cases) {
        std::string why;
        auto got = server::normalName(c.raw, why);
        EXPECT_EQ(got.has_value(), c.ok) << c.what << ": " << why;
        // Tests got as well, so a name wrongly refused is reported above and the empty optional is
        // not dereferenced.
        if (c.ok && got) {
            EXPECT_EQ(*got, c.stored) << c.what;
        }
        if (!c.ok) {
            EXPECT_FALSE(why.empty()) << c.what;
        }
    }
}

}  // namespace
