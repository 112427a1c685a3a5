/*
 * Scripts keys, a break and the passing of time through headless and reads them back with ReadKey
 * and KeyPressed, to pin down the order in which keys arrive, how many can wait, and what a read
 * does at a break or at the script's end.
 */
#include "platform/pc/keyboard.hpp"
#include "tests/pc_fixture.hpp"

namespace {

TEST_F(PcTest, ExtendedKeysGiveZeroThenTheirScanCode) {
    headless::Type("a");
    headless::TypeExtended(72);
    headless::Type("\r");
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 0);
    EXPECT_TRUE(KeyPressed());  // the owed scan code counts as a waiting key
    EXPECT_EQ(ReadKey(), 72);
    EXPECT_EQ(ReadKey(), 13);
}

TEST_F(PcTest, AFullBufferDropsNewKeys) {
    // All twenty keys are due at time 0, before any is read, so 'a' to 'o' fill the buffer and 'p'
    // to 't' are dropped.
    for (int i = 0; i < 20; ++i) headless::TypeAt(0, static_cast<uint8_t>('a' + i));
    headless::Advance(1);
    std::string got;
    while (KeyPressed()) got += ReadKey();
    EXPECT_EQ(got, "abcdefghijklmno");  // 15 keys, the rest lost
    EXPECT_EQ(headless::ScriptLeft(), 0u);
}

TEST_F(PcTest, KeyPressedDoesNotConsume) {
    EXPECT_FALSE(KeyPressed());
    headless::Type("x");
    EXPECT_TRUE(KeyPressed());
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), 'x');
    EXPECT_FALSE(KeyPressed());
}

TEST_F(PcTest, ReadKeyWaitsForAKeyTypedLater) {
    headless::TypeAt(250 * headless::kMs, 'q');
    EXPECT_EQ(ReadKey(), 'q');
    EXPECT_EQ(headless::Now(), 250 * headless::kMs);
}

TEST_F(PcTest, BreakWritesCaretCAndStopsWith255AtTheNextReadKey) {
    headless::BreakAt(10 * headless::kMs);
    headless::Advance(20 * headless::kMs);
    // No key was typed: the pending break itself counts as a waiting key.
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(ExitCode([] { ReadKey(); }), 255);
    EXPECT_EQ(Console(), "^C\n");
}

TEST_F(PcTest, ReadingBeyondTheScriptThrows) {
    headless::Type("z");
    EXPECT_EQ(ReadKey(), 'z');
    EXPECT_THROW(ReadKey(), headless::ScriptExhausted);
}

}  // namespace
