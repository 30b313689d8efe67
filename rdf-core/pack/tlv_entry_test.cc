#include "rdf-core/pack/tlv_entry.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvan::rdf_core {
namespace {

TEST(TlvEntry, FourParametersMakeSixtyFourBytes) {
  std::vector<uint8_t> block;
  for (uint16_t type = 1; type <= 4; ++type) {
    ASSERT_TRUE(pack_tlv_u64_entry_write(block, type, type == 1 ? 16 : 200).has_value());
  }
  ASSERT_EQ(block.size(), 64u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 16),
            (std::vector<uint8_t>{1, 0, 4, 1, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(TlvEntry, PadsTheWholeBufferAndKeepsItsLimit) {
  std::vector<uint8_t> block(3, 0xAA);
  ASSERT_TRUE(pack_tlv_u64_entry_write(block, 9, 1).has_value());
  EXPECT_EQ(block.size(), 24u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 19, block.end()), std::vector<uint8_t>(5, 0));

  std::vector<uint8_t> full(kTlvBlockLimit - 16, 0);
  EXPECT_TRUE(pack_tlv_u64_entry_write(full, 1, 1).has_value());
  EXPECT_EQ(full.size(), kTlvBlockLimit);
  const auto over = pack_tlv_u64_entry_write(full, 1, 1);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error(), (VectorPackError{VectorPackError::Kind::CountLimit, "TLV block byte",
                                           kTlvBlockLimit + 16}));
  EXPECT_EQ(full.size(), kTlvBlockLimit + 16);  // the bytes stay appended
}

}  // namespace
}  // namespace korvan::rdf_core
