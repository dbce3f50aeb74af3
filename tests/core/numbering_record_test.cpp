// The record of the JBOD numbers last listed, in its file form: any serial
// discovery can key an enclosure by comes back as it was. A listing's record
// holds every enclosure record it prints, read this pass or not.
#include <gtest/gtest.h>

#include <string>

#include "core/discovery/numbering_record.h"
#include "core_fixture.h"

namespace {

NumberedEnclosure numbered(int jbod, const std::string& serial, u8 lastIdByte) {
  return NumberedEnclosure{jbod, serial, {0x50, 0x0a, 0x0b, 0x8c, 0x44, 0xa0, 0x10, lastIdByte}};
}

TEST(NumberingRecord, EverySerialComesBackAsItWas) {
  const JbodNumbering record = {
      numbered(0, "PLV60A1000123", 0x00),
      numbered(7, "A B%C\x01\xff~", 0x7f),
      numbered(12, "", 0xff),
      numbered(63, std::string(32, 'S'), 0x80),
  };
  std::string text = numberingText(record);
  EXPECT_EQ(text,
            "kiv-jbod-numbering 1\n0 PLV60A1000123 500a0b8c44a01000\n7 A%20B%25C%01%FF~ 500a0b8c44a0107f\n"
            "12 % 500a0b8c44a010ff\n63 " + std::string(32, 'S') + " 500a0b8c44a01080\n");
  JbodNumbering back;
  std::string problem;
  ASSERT_TRUE(parseNumbering(text, back, problem)) << problem;
  ASSERT_EQ(back.size(), record.size());
  for (size_t i = 0; i < record.size(); ++i) {
    EXPECT_EQ(back[i].jbod, record[i].jbod);
    EXPECT_TRUE(sameEnclosure(back[i], record[i])) << i;
  }
  EXPECT_EQ(recordedAt(back, 12), &back[2]);
  EXPECT_EQ(recordedAt(back, 1), nullptr);
}

TEST(NumberingRecord, ALeadingZeroOrALowerIdentifierCaseIsNoOtherNumber) {
  JbodNumbering back;
  std::string problem;
  EXPECT_FALSE(parseNumbering("kiv-jbod-numbering 1\n01 S 500a0b8c44a01000\n", back, problem));
  EXPECT_EQ(problem, "line 2 is not a JBOD number, serial and identifier");
  ASSERT_TRUE(parseNumbering("kiv-jbod-numbering 1\n1 S 500A0B8C44A01000\n", back, problem)) << problem;
  EXPECT_TRUE(sameEnclosure(back[0], numbered(1, "S", 0x00)));
  ASSERT_TRUE(parseNumbering("kiv-jbod-numbering 1\n", back, problem)) << problem;
  EXPECT_TRUE(back.empty());
}

class ListedNumbering : public coretest::CoreTest {};

// An enclosure whose status the pass could not read is listed under its
// number, so the listing records it; it holds its number now only once a
// pass has seen it.
TEST_F(ListedNumbering, AnEnclosureThePassCouldNotReadIsRecordedButHoldsNoNumberNow) {
  for (const char* serial : {"PLV60A1000123", "YOL24B0007"}) {
    char key[kSerialLength] = {};
    std::memcpy(key, serial, std::strlen(serial));
    ASSERT_EQ(newJbodRecord(0, key), 0);
  }
  g_jbod[0]->scanMark = SCAN_LOST;
  g_jbod[1]->scanMark = SCAN_SEEN;
  g_jbod[0]->logicalId[7] = 0x10;
  JbodNumbering listed = currentNumbering({0, 1, 2});
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].serial, "PLV60A1000123");
  EXPECT_EQ(listed[0].logicalId[7], 0x10);
  EXPECT_EQ(listed[1].serial, "YOL24B0007");
  NumberedEnclosure now{};
  EXPECT_FALSE(enclosureNumbered(0, now));
  EXPECT_TRUE(enclosureNumbered(1, now));
  EXPECT_FALSE(enclosureAt(2, now));
}

}  // namespace
