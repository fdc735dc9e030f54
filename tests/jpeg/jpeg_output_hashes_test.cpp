// The decoder's output, pinned byte for byte: a hash of every decode of a
// fixed set of files (the files the tests encode, the benchmark's pictures,
// textures of the demo's kinds kept in tests/jpeg/fixtures/textures, the
// fuzzer's inputs, damaged and cut copies
// of a few files, and hand-made files with unusual blocks), recorded from
// the decoder as it was before its speed work. A faster decoder must give
// the same bytes for every one of them, in every build (SIMD or plain).
//
// Each row also holds the hash of the input, so that a changed input (a new
// libjpeg-turbo encoding differently) is told
// apart from a changed decode. A failing row prints the row it found.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "jpeg_fixtures.h"
#include "jpeg_test_support.h"
#include "mini_jpeg.h"
#include "temp_dir.h"

namespace {

using jpegtest::ImageHolder;

// One case for expectAsRecorded. The name leaves out the group, which that function puts in front:
// "grey_17x9" in the group "encoded" is looked up as "encoded/grey_17x9".
struct Input {
  std::string name;
  Bytes file;
};

// Serves both as a row of the table and as the pair just computed for an input, so the two can be
// compared field by field.
struct Recorded {
  std::uint64_t input;
  std::uint64_t output;  // 0: the decode gives null
};

// clang-format off
const std::map<std::string, Recorded> kRecorded = {
    {"encoded/grey_1x1", {0xa339541bc9bf1c92ull, 0xf951506a4b9a4c0full}},
    {"encoded/grey_17x9", {0x9b9bf8f944aa74dfull, 0x04d7d110a2aa88daull}},
    {"encoded/grey_17x17", {0x751ba598ac373b82ull, 0x0f3f801cb0b0d25full}},
    {"encoded/grey_333x77", {0x9c21d3516c95180aull, 0xc109fc9110e1f54bull}},
    {"encoded/grey_64x48", {0xb405c98aa16fcb41ull, 0x6ae4a4dde8fb3bc8ull}},
    {"encoded/grey_2x2_factors_1x1", {0x0c5835f236103633ull, 0xf951506a4b9a4c0full}},
    {"encoded/grey_2x2_factors_17x9", {0xa4e701324583395cull, 0x04d7d110a2aa88daull}},
    {"encoded/grey_2x2_factors_17x17", {0xcf489edc9947639dull, 0x0f3f801cb0b0d25full}},
    {"encoded/grey_2x2_factors_333x77", {0xafe209140976e13dull, 0xc109fc9110e1f54bull}},
    {"encoded/grey_2x2_factors_64x48", {0xda160aa787700f9cull, 0x6ae4a4dde8fb3bc8ull}},
    {"encoded/y11_c11_1x1", {0x96e2f65d9e9499c4ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y11_c11_17x9", {0x48ac54d6f2de4538ull, 0x7f0828627b325232ull}},
    {"encoded/y11_c11_17x17", {0x2aad6da6702aac6cull, 0xd248b5181a7b27a0ull}},
    {"encoded/y11_c11_333x77", {0x6b0ad17e298fac44ull, 0x48dfce52d50f7a7dull}},
    {"encoded/y11_c11_64x48", {0x82c87990e5a0f19aull, 0xcc7df1f783924826ull}},
    {"encoded/y21_c11_1x1", {0x6dee02dc774e29a0ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y21_c11_17x9", {0x803013fb253de77full, 0x3adc94056e9eae20ull}},
    {"encoded/y21_c11_17x17", {0xb912114e54d32f38ull, 0x9bc55f9bfdb56789ull}},
    {"encoded/y21_c11_333x77", {0x8671c4b581d7c8f8ull, 0xc46c8f20cfbaf3fdull}},
    {"encoded/y21_c11_64x48", {0x74259b9039da83a2ull, 0xa034365ce7ccc1b5ull}},
    {"encoded/y21_c21_1x1", {0xb43a828d31a8d3daull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y21_c21_17x9", {0x995fd99b10661f13ull, 0x7f0828627b325232ull}},
    {"encoded/y21_c21_17x17", {0x04328766d5e260d4ull, 0xd248b5181a7b27a0ull}},
    {"encoded/y21_c21_333x77", {0x955d48c9255d2ea7ull, 0x48dfce52d50f7a7dull}},
    {"encoded/y21_c21_64x48", {0x55f7434cf650542bull, 0xcc7df1f783924826ull}},
    {"encoded/y12_c11_1x1", {0x7a80d3677b2432e5ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y12_c11_17x9", {0x23a13375d86922aaull, 0x35e55004107da4f8ull}},
    {"encoded/y12_c11_17x17", {0xf5816d11e2df7e59ull, 0x5f26747c3f43abd3ull}},
    {"encoded/y12_c11_333x77", {0x25cc3fc26f203a65ull, 0xe7a641f56ea3c965ull}},
    {"encoded/y12_c11_64x48", {0x841ace47b80a9b16ull, 0x30f5671a427fcb16ull}},
    {"encoded/y12_c12_1x1", {0xe2b23a6f00aa8d53ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y12_c12_17x9", {0xbf2c76adb7e8f065ull, 0x7f0828627b325232ull}},
    {"encoded/y12_c12_17x17", {0x00bc260106d5550dull, 0xd248b5181a7b27a0ull}},
    {"encoded/y12_c12_333x77", {0xc0332e608405d61dull, 0x48dfce52d50f7a7dull}},
    {"encoded/y12_c12_64x48", {0xe241ed50ddd5a3fbull, 0xcc7df1f783924826ull}},
    {"encoded/y22_c11_1x1", {0xa7a46babcb45b27eull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y22_c11_17x9", {0xd6190be7429e675aull, 0x31510af994bd68a4ull}},
    {"encoded/y22_c11_17x17", {0xdd30dae73984f329ull, 0x57a9ad8a1a876a64ull}},
    {"encoded/y22_c11_333x77", {0xf5eae5d040454211ull, 0x578d042f7a16a29bull}},
    {"encoded/y22_c11_64x48", {0xf28f6df81ccf40d3ull, 0x1687e7682427edf0ull}},
    {"encoded/y22_c21_1x1", {0xe41fe13c5602ad98ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y22_c21_17x9", {0x0d6aff9c66604d0bull, 0x35e55004107da4f8ull}},
    {"encoded/y22_c21_17x17", {0x8ccbef4de53298a7ull, 0x5f26747c3f43abd3ull}},
    {"encoded/y22_c21_333x77", {0x6a3e0aff0aea33bcull, 0xe7a641f56ea3c965ull}},
    {"encoded/y22_c21_64x48", {0x359878a43689d6e7ull, 0x30f5671a427fcb16ull}},
    {"encoded/y22_c12_1x1", {0xccc5c0a2215d7c82ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y22_c12_17x9", {0xce6a0d734f104012ull, 0x3adc94056e9eae20ull}},
    {"encoded/y22_c12_17x17", {0x944574c7c8b0a859ull, 0x9bc55f9bfdb56789ull}},
    {"encoded/y22_c12_333x77", {0x5e69591bb40c98a0ull, 0xc46c8f20cfbaf3fdull}},
    {"encoded/y22_c12_64x48", {0xc898a9ff67ecd0ceull, 0xa034365ce7ccc1b5ull}},
    {"encoded/y22_cb21_cr12_1x1", {0x8bd495d6a1a9c441ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y22_cb21_cr12_17x9", {0x1cd3ef9fcf871becull, 0x9421ce59b866a495ull}},
    {"encoded/y22_cb21_cr12_17x17", {0xe2717a652268c8edull, 0x513ffd3df3fec1faull}},
    {"encoded/y22_cb21_cr12_333x77", {0x5a272f4af40f0f6dull, 0xbaa1d30593e4719cull}},
    {"encoded/y22_cb21_cr12_64x48", {0x7291929f91f65351ull, 0x80b0cadaae6eed45ull}},
    {"encoded/y22_cb22_cr11_1x1", {0x860abd44c9894db2ull, 0xb5c85b04d9a5b971ull}},
    {"encoded/y22_cb22_cr11_17x9", {0x1e269ad59ee7264cull, 0x8f0641bf71d174c7ull}},
    {"encoded/y22_cb22_cr11_17x17", {0xe242589a0291b750ull, 0xae5bb29d0fe8f26eull}},
    {"encoded/y22_cb22_cr11_333x77", {0x664669815d08fbc9ull, 0xb73c9b1af85cea39ull}},
    {"encoded/y22_cb22_cr11_64x48", {0x98cdad9531c57545ull, 0xf39800f5f2cd6d1cull}},
    {"encoded/restart_every_mcu_row", {0x22d92f4be92225b6ull, 0x578d042f7a16a29bull}},
    {"encoded/restart_every_mcu", {0x58d255bc7c1eb65full, 0x578d042f7a16a29bull}},
    {"encoded/restart_every_7_mcus", {0xd0a8fd8048000d60ull, 0x578d042f7a16a29bull}},
    {"encoded/restart_every_4_mcus", {0xe128ef2862a5f3a9ull, 0x578d042f7a16a29bull}},
    {"encoded/grey_restart_every_5_mcus", {0xc4a481216dc97ab8ull, 0xc109fc9110e1f54bull}},
    {"encoded/optimised_huffman_tables", {0x5a5dea70a28bb80aull, 0x578d042f7a16a29bull}},
    {"encoded/grey_optimised_huffman_tables", {0xae4572f556f340baull, 0x9cdc54bc67b39c20ull}},
    {"encoded/without_app0", {0x40e727e5b79d8195ull, 0xd0415971d723bc72ull}},
    {"encoded/with_app1", {0xcc48ff811f2a5dfcull, 0xd0415971d723bc72ull}},
    {"encoded/app1_without_app0", {0xb1e322fa14d07a9eull, 0xd0415971d723bc72ull}},
    {"encoded/quality_100", {0x3fb917ffe7e62e42ull, 0xe8137f32e4a97c74ull}},
    {"encoded/quality_30_444", {0x97da70b49d15da1cull, 0xf68ae009b7b910e6ull}},
    {"encoded/sixteen_bit_tables_1", {0x22ed6a69ca3f5873ull, 0xe5cbf8dd5c76c9a9ull}},
    {"encoded/sixteen_bit_tables_3", {0x0a4475b70d8d51f1ull, 0x56573f949ff00adfull}},
    {"benchmark/2048/420/q75", {0xb6b5d42679e4bd40ull, 0x5649f3c2936aaf2eull}},
    {"benchmark/2048/444/q75", {0x98dc9dc2c9032000ull, 0x91283e6d193ba7c1ull}},
    {"benchmark/2048/grey/q75", {0x2f1c0e140db9fbfaull, 0x7a67f032cbe4cd39ull}},
    {"benchmark/2048/420/q90", {0xac32197705c655adull, 0x12876dfce0fd2980ull}},
    {"benchmark/2048/444/q90", {0xc8c5464cbc9ba18full, 0x43f31cd5060a25cdull}},
    {"benchmark/2048/grey/q90", {0x7029e0304f25e3e7ull, 0x1acd37c8f3559815ull}},
    {"benchmark/4096/420/q75", {0xba192a98ce248f2aull, 0xf3c401f03444deb4ull}},
    {"benchmark/4096/444/q75", {0x9833a70eef9c0df1ull, 0xa991e0e1e7d50923ull}},
    {"benchmark/4096/grey/q75", {0x244d944932198f2dull, 0xf87e73aad37236edull}},
    {"benchmark/4096/420/q90", {0xc4357d0c11262fbfull, 0x587e50b76fe95454ull}},
    {"benchmark/4096/444/q90", {0x34017baf04e4ed24ull, 0x9fe426f54ab7fd6aull}},
    {"benchmark/4096/grey/q90", {0x00252df04ddb7fa5ull, 0x9a007899e9848235ull}},
    {"textures/drewno.jpg", {0x4b71334effb7a530ull, 0x1df56897687a1c8eull}},
    {"textures/marmur.jpg", {0x0ac83a437c6c01bdull, 0x0f95afe20e0dfeedull}},
    {"textures/metal.jpg", {0x451d68d5fb32245cull, 0x696081fa51a3c26cull}},
    {"textures/neon.jpg", {0x37f3d094211eb009ull, 0xaa0fbad067227ce5ull}},
    {"textures/niebo.jpg", {0xc0c31cf99065cef8ull, 0x124fa4324c9efba8ull}},
    {"corpus/colour-420-17x17.jpg", {0xd93209cb9602462eull, 0xb46bcb0e0d4dd6b9ull}},
    {"corpus/colour-422-optimised-noapp0.jpg", {0xe0b4c3cbcb18b7baull, 0x5ae8db7d5061e947ull}},
    {"corpus/colour-440-app1-restart3.jpg", {0xe81297b9eb64fdc4ull, 0xb882b3679eed2ac6ull}},
    {"corpus/colour-444-restart-rows.jpg", {0x1da85feb737239ecull, 0x59e4e4e55b44e528ull}},
    {"corpus/grey-16bit-quant.jpg", {0x79f379a1b501297full, 0x8cba35cc0352182cull}},
    {"corpus/grey-17x9-restart1.jpg", {0xf067892cb649059cull, 0xe0d7ddb8b1162192ull}},
    {"corpus/grey-8x8.jpg", {0x4af7090899eaaca0ull, 0x207fea857068e69full}},
    {"corpus/mini-colour-all-2x2.jpg", {0xe505a4c34bd90721ull, 0x08013af276b0d0f6ull}},
    {"crashers/ac-run-past-63.jpg", {0x7b580cc769a268a6ull, 0x0000000000000000ull}},
    {"crashers/code-not-in-table.jpg", {0x21070b42cfcd1af4ull, 0x0000000000000000ull}},
    {"crashers/dc-code-of-ten-bits-and-size-0.jpg", {0xf7e6144b68eff421ull, 0x0000000000000000ull}},
    {"crashers/huge-frame.jpg", {0xfbe179bf0caeac4eull, 0x0000000000000000ull}},
    {"crashers/lookup-table-pool-exhausted.jpg", {0xefb953cd1c2e9ad7ull, 0x0000000000000000ull}},
    {"crashers/scan-without-frame.jpg", {0xf4f883105c04f0a6ull, 0x0000000000000000ull}},
    {"damaged/420_cut_1", {0xf92cb61a7fde5acfull, 0xa789e020a0822fc5ull}},
    {"damaged/420_cut_2", {0x84ca429488c8edb0ull, 0xeee4392ed4ec5a6cull}},
    {"damaged/420_cut_3", {0x6e90fda4359b2236ull, 0xdb437b92a40d1d99ull}},
    {"damaged/420_cut_4", {0xce9ee73def2528bcull, 0x0886120a510c6fc6ull}},
    {"damaged/420_cut_before_last_bytes", {0xd238e6ce26b22543ull, 0xa171235ed0ef0c41ull}},
    {"damaged/420_stuffing_changed", {0xa982c6bd3df66256ull, 0x578d042f7a16a29bull}},
    {"damaged/420_cut_after_ff", {0x9e83cb47645ad9e6ull, 0x3a1357d7dc7b579dull}},
    {"damaged/420_ff_every_61", {0x1e89aa5f08f8ef73ull, 0x0000000000000000ull}},
    {"damaged/420_noise", {0x99c72233e52bf016ull, 0x0000000000000000ull}},
    {"damaged/420_ffd9_inside", {0xa9911204d2dc4da9ull, 0x9c6454769f6fd578ull}},
    {"damaged/420_ffd3_inside", {0xca81d7d2779085e7ull, 0x9c6454769f6fd578ull}},
    {"damaged/420_restarts_cut_1", {0x0b59371933e8fe29ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_cut_2", {0xf20ba39687b049e0ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_cut_3", {0xd10c8ae09b4d5527ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_cut_4", {0xb13b92580050e0f7ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_cut_before_last_bytes", {0x00d0e07f5e684e7full, 0x404a9d99cd838074ull}},
    {"damaged/420_restarts_stuffing_changed", {0xfeadd9ff745b7b15ull, 0x578d042f7a16a29bull}},
    {"damaged/420_restarts_cut_after_ff", {0xed35e0e7aa057881ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_ff_every_61", {0x032b62ea8c2bacc9ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_noise", {0x6434f2f535760c66ull, 0x0000000000000000ull}},
    {"damaged/420_restarts_ffd9_inside", {0x87d1e68985bd9f81ull, 0x41d8152a1ebf312full}},
    {"damaged/420_restarts_ffd3_inside", {0xda568149accc6e1full, 0x41d8152a1ebf312full}},
    {"damaged/444_cut_1", {0x19c9c69aecbe40dbull, 0xa9ce6220765e23aaull}},
    {"damaged/444_cut_2", {0x1bdbfcce6236ae44ull, 0x0b2614a823c2d846ull}},
    {"damaged/444_cut_3", {0xb1e583a2d8349b27ull, 0xa769a2a9dfddc2a1ull}},
    {"damaged/444_cut_4", {0xaada6981746c91b3ull, 0xeb4cdc7dbeb6cd01ull}},
    {"damaged/444_cut_before_last_bytes", {0xaae9552fea8c30f4ull, 0xc2fab9247766a035ull}},
    {"damaged/444_stuffing_changed", {0x0df37809b565c734ull, 0x48dfce52d50f7a7dull}},
    {"damaged/444_cut_after_ff", {0x644d04a7ff392d0cull, 0xab83a8eb84d29a89ull}},
    {"damaged/444_ff_every_61", {0xc29b6d6f3c46194dull, 0x0000000000000000ull}},
    {"damaged/444_noise", {0x3a4e74d3af0cfa09ull, 0x0000000000000000ull}},
    {"damaged/444_ffd9_inside", {0xf5522ab80db08080ull, 0x1e877c274c0c2071ull}},
    {"damaged/444_ffd3_inside", {0x3a1272d3aac3767aull, 0x1e877c274c0c2071ull}},
    {"damaged/grey_cut_1", {0xde95039a27f21dcbull, 0x0f14fd1489d3d1ceull}},
    {"damaged/grey_cut_2", {0x0914094b3efcfa5bull, 0x9166442672a631a4ull}},
    {"damaged/grey_cut_3", {0x79056b05f198b9f2ull, 0x656fc0b9da22b759ull}},
    {"damaged/grey_cut_4", {0xc02b165f0c05bbb6ull, 0x35dd9a66bb086babull}},
    {"damaged/grey_cut_before_last_bytes", {0xf0ba0d94c466cc82ull, 0xc80050380b025ef5ull}},
    {"damaged/grey_stuffing_changed", {0xb03322b0c5a4bf03ull, 0xc109fc9110e1f54bull}},
    {"damaged/grey_cut_after_ff", {0x8ab1a353c127e2c5ull, 0xb4fcf32cbeab59b0ull}},
    {"damaged/grey_ff_every_61", {0x0c14ae3ba26bf995ull, 0x0000000000000000ull}},
    {"damaged/grey_noise", {0x43bc13e1378dacbcull, 0x0000000000000000ull}},
    {"damaged/grey_ffd9_inside", {0xd049fe2b33a29359ull, 0x0000000000000000ull}},
    {"damaged/grey_ffd3_inside", {0xc26a24c4663a69dbull, 0x0000000000000000ull}},
    {"hand_made/random_all_2x2", {0x56bf2086b64a0332ull, 0x929f44368b3d24e8ull}},
    {"hand_made/random_grey_restarts", {0x4ca5495cc4e222e3ull, 0xbe16f6dab8979ed3ull}},
    {"hand_made/random_y21_cut", {0x7d783cb32ed42a8cull, 0x4d533de8b3dd035aull}},
    {"hand_made/zero_bits_16384x8", {0xb836ed8c4a834bafull, 0xe1edc8ebae73678dull}},
};
// clang-format on

// FNV-1a, 64 bits.
struct Hash {
  // Carries the state from one add to the next, so adding data in pieces gives the same value as
  // adding it in one go.
  std::uint64_t value = 0xcbf29ce484222325ull;
  void add(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      // The order is part of the algorithm: xor first, then multiply. Swapping the two lines gives
      // FNV-1 and other values for every row. The product wraps modulo 2^64, which unsigned
      // arithmetic defines.
      value ^= bytes[i];
      value *= 0x100000001b3ull;
    }
  }
  // Feeds the number low byte first by shifting, not by reading its memory, so the hash does not
  // depend on the byte order of the machine. A width of 333 (0x14D) goes in as 4D 01 00 00.
  void addInt(std::int32_t v) {
    std::uint8_t bytes[4] = {std::uint8_t(v), std::uint8_t(v >> 8), std::uint8_t(v >> 16),
                             std::uint8_t(v >> 24)};
    add(bytes, 4);
  }
};

// Covers the whole file, headers included. Two files can therefore differ here and still share an
// output hash, as the rows with different restart intervals do.
std::uint64_t inputHash(const Bytes& file) {
  Hash h;
  h.add(file.data(), file.size());
  return h.value;
}

// Hashes the size before the pixels, so that equal pixel bytes in another shape give another
// value: 2×8 and 4×4 pictures both hold 64 bytes. A null decode returns early with the 0 that the
// table uses for it, before the image is dereferenced.
std::uint64_t outputHash(const Bytes& file) {
  ImageHolder image(jpegtest::decodeExact(file));
  if (!image) return 0;
  Hash h;
  h.addInt(image.image->width);
  h.addInt(image.image->height);
  // Four bytes for each pixel, for grey files as well, read as one run without gaps between rows.
  // The cast comes first so that the whole product is computed as size_t and not as int.
  h.add(imagePixels(image.image), std::size_t(image.image->width) * image.image->height * 4);
  return h.value;
}

// Checks every input against its row, and that every row of the group
// (names beginning with `group` and a slash) has its input.
void expectAsRecorded(const std::string& group, const std::vector<Input>& inputs) {
  // An empty list would pass the first loop without checking anything. The assertion leaves only
  // this function, so a test that calls it twice still goes on to its second group.
  ASSERT_FALSE(inputs.empty());
  // Full names of the inputs met, kept for the second loop, which looks for rows that nothing
  // used.
  std::vector<std::string> seen;
  for (const Input& input : inputs) {
    std::string name = group + "/" + input.name;
    seen.push_back(name);
    Recorded found{inputHash(input.file), outputHash(input.file)};
    // The fixed text and the two hashes take 53 characters, so a name of up to 146 fits with the
    // terminator. snprintf cuts a longer row short instead of writing past the array.
    char row[200];
    // Written in the syntax of kRecorded, so that the line can be pasted into the table. The
    // hashes are padded to 16 digits, and a null decode shows as sixteen zeros.
    std::snprintf(row, sizeof row, "{\"%s\", {0x%016" PRIx64 "ull, 0x%016" PRIx64 "ull}},",
                  name.c_str(), found.input, found.output);
    auto expected = kRecorded.find(name);
    // The input is compared before the output, because a different input makes the recorded decode
    // meaningless. Each input reports one failure at most, and ADD_FAILURE does not stop the loop,
    // so a single run lists every row that differs.
    if (expected == kRecorded.end()) {
      ADD_FAILURE() << "no row for " << name << "; found " << row;
    } else if (expected->second.input != found.input) {
      ADD_FAILURE() << name << ": the input is not the one recorded (its generator or the "
                    << "encoder changed); found " << row;
    } else if (expected->second.output != found.output) {
      ADD_FAILURE() << name << ": the decode differs from the recorded one; found " << row;
    }
  }
  // The other direction: a row whose input has gone, such as a deleted fixture or a renamed case,
  // fails here instead of staying in the table unchecked.
  for (const auto& row : kRecorded) {
    // The slash is part of the comparison: for "corpus" the first 7 characters must be "corpus/".
    // Without it, a group whose name begins another group's name would claim that group's rows
    // too.
    if (row.first.compare(0, group.size() + 1, group + "/") != 0) continue;
    EXPECT_NE(std::find(seen.begin(), seen.end(), row.first), seen.end())
        << "a row for " << row.first << ", which has no input";
  }
}

// Every file of a folder, in name order.
std::vector<Input> folderFiles(const std::filesystem::path& folder, const std::string& extension) {
  // Looks only at the folder itself, not below it. directory_iterator throws when the folder
  // cannot be opened, so a missing folder does not pass for an empty one.
  std::vector<Input> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    // Subfolders and names that begin with a dot are left out; any other file would need a row of
    // its own.
    if (!entry.is_regular_file() || name[0] == '.') continue;
    // extension() includes the dot, so callers pass ".jpg" and not "jpg". The comparison is exact,
    // so a file ending in ".JPG" is left out. An empty argument takes files of every extension.
    if (!extension.empty() && entry.path().extension() != extension) continue;
    files.push_back({name, readFileBytes(entry.path().string())});
  }
  // The iterator gives entries in no specified order. Rows are matched by name, so sorting does
  // not change the verdict, but it makes failures print in the same order everywhere.
  std::sort(files.begin(), files.end(),
            [](const Input& a, const Input& b) { return a.name < b.name; });
  return files;
}

// Names are built from the layout and the size, giving for example "grey_333x77". A new layout,
// size or options case therefore needs new rows, and a renamed one fails twice: once for the
// missing row and once for the unused one. All pictures use encodePicture's default seed, so
// changing that default changes the inputs here.
TEST(JpegOutputHashes, EncodedFixtures) {
  std::vector<Input> inputs;
  for (const jpegtest::Layout& layout : jpegtest::kLayouts)
    for (const jpegtest::Size& size : jpegtest::kSizes)
      inputs.push_back({std::string(layout.name) + "_" + std::to_string(size.width) + "x" +
                            std::to_string(size.height),
                        jpegtest::encodePicture(jpegtest::layoutOptions(layout, size))});
  for (const jpegtest::OptionsCase& c : jpegtest::optionsCases())
    inputs.push_back({c.name, jpegtest::encodePicture(c.options)});
  // One grey and one colour file, told apart by the component count at the end of the name.
  for (int components : {1, 3}) {
    Bytes file = jpegtest::encodePicture(jpegtest::sixteenBitTableOptions(components));
    // Patches the file in place before it is stored, so the recorded input hash is that of the
    // patched file. If the patch fails, the test stops here, before any row of the group is
    // compared.
    ASSERT_TRUE(jpegtest::patchSof1ToSof0(&file));
    inputs.push_back({"sixteen_bit_tables_" + std::to_string(components), file});
  }
  expectAsRecorded("encoded", inputs);
}

// These names hold slashes themselves, as in "benchmark/2048/420/q75". That does not disturb the
// group check, which looks only at the part up to the first slash.
TEST(JpegOutputHashes, BenchmarkPictures) {
  std::vector<Input> inputs;
  for (jpegref::BenchmarkFile& f : jpegref::benchmarkFiles()) inputs.push_back({f.name, f.file});
  expectAsRecorded("benchmark", inputs);
}

// 4:2:0, 4:4:4, grey and 4:2:0 with restart markers, as the demo's content
// uses them, kept as they were when the output was first pinned: the art
// can change without touching this table (tests/content checks the content
// against libjpeg-turbo).
TEST(JpegOutputHashes, KeptTextures) {
  // The extension filter lets other kinds of file lie in the folder without a row. Each .jpg added
  // there needs one.
  expectAsRecorded("textures", folderFiles(std::filesystem::path(QV_SOURCE_DIR) / "tests" / "jpeg" /
                                               "fixtures" / "textures",
                                           ".jpg"));
}

// No extension is given, so every visible file in the two folders counts: a file added to the
// corpus or the crashers fails this test until its row is recorded.
TEST(JpegOutputHashes, FuzzerInputs) {
  const std::filesystem::path fuzz = std::filesystem::path(QV_SOURCE_DIR) / "fuzz";
  expectAsRecorded("corpus", folderFiles(fuzz / "corpus" / "jpeg", ""));
  // All rows of this group hold an output of 0: the decoder has to turn these files down with
  // null, and a picture from one of them counts as a failure.
  expectAsRecorded("crashers", folderFiles(fuzz / "crashers" / "jpeg", ""));
}

// A small deterministic generator for the damage and the hand-made blocks.
struct Random {
  // The seed, given when the object is made, as in Random{17}. The same seed and the same order of
  // calls give the same files on every platform, which the recorded input hashes depend on.
  std::uint32_t state;
  std::uint32_t next() {
    // A linear congruential step; the unsigned product and sum wrap modulo 2^32. Other constants
    // would change the noise files and the random hand-made ones, and so their rows.
    state = state * 1664525u + 1013904223u;
    // Drops the low 8 bits, which have short periods in this kind of generator: the lowest bit
    // merely alternates. What is left is a 24-bit number.
    return state >> 8;
  }
  // Gives 0 to n - 1. n must be positive, since 0 would divide by zero. The remainder favours
  // small values very slightly, which does not matter for making test data.
  int below(int n) { return int(next() % std::uint32_t(n)); }
};

// Cut and damaged copies of a few files: the bit reader near the end of
// the data, at 0xFF bytes that are not stuffed, and at markers inside the
// scan.
TEST(JpegOutputHashes, DamagedFiles) {
  struct Base {
    const char* name;
    jpegref::EncodeOptions options;
  };
  // At 4:2:0 an MCU covers 16×16 pixels, so 333×77 is 21 × 5 = 105 MCUs. Restarting every 4 of
  // them splits the scan into 27 intervals, the last with a single MCU.
  jpegref::EncodeOptions restarts = jpegtest::baseOptions(333, 77);
  restarts.restartInterval = 4;
  jpegref::EncodeOptions colour444 = jpegtest::baseOptions(333, 77);
  // Index 0 is the luma component. Bringing its two factors down to 1 gives it the same resolution
  // as the chroma components, which makes the file 4:4:4.
  colour444.sampling[0][0] = colour444.sampling[0][1] = 1;
  const Base bases[] = {{"420", jpegtest::baseOptions(333, 77)},
                        {"420_restarts", restarts},
                        {"444", colour444},
                        {"grey", jpegtest::baseOptions(333, 77, 1)}};
  std::vector<Input> inputs;
  // Shared by all the bases, so their order matters: a base added before the others, or an extra
  // draw, changes the noise files of every base after it.
  Random random{17};
  for (const Base& base : bases) {
    Bytes file = jpegtest::encodePicture(base.options);
    // Becomes the offset of the first byte after the SOS header (marker 0xDA), where the
    // entropy-coded data begins. It stays 0 if there is no such segment, which the assertion below
    // catches before the offset is used.
    std::size_t scanStart = 0;
    for (const jpegref::Segment& s : jpegref::segments(file))
      if (s.marker == 0xDA) scanStart = s.offset + s.size;
    ASSERT_GT(scanStart, 0u);
    // EOI is two bytes, FF D9. Leaving it out of the range keeps the loops below from altering it.
    const std::size_t scanEnd = file.size() - 2;  // before EOI
    const std::size_t length = scanEnd - scanStart;
    const std::string name = base.name;
    // Cuts at one to four fifths of the scan, which also removes EOI; a scan of 1000 bytes is cut
    // after 200, 400, 600 and 800. The recorded results differ by base: the files without restart
    // markers still give a picture, while these four cuts of 420_restarts give null.
    for (int k = 1; k <= 4; ++k) {
      std::size_t cut = scanStart + length * std::size_t(k) / 5;
      inputs.push_back({name + "_cut_" + std::to_string(k), Bytes(file.begin(), file.begin() + std::ptrdiff_t(cut))});
    }
    // Five bytes are EOI and the last three of the scan, so the data runs out just before the end
    // of the picture.
    inputs.push_back({name + "_cut_before_last_bytes", Bytes(file.begin(), file.end() - 5)});
    // The byte after a 0xFF is dropped whatever it is: changing the 0x00
    // of each stuffed 0xFF (to values that include the restart and EOI
    // codes) must decode as the file does. Cut after the last stuffed 0xFF,
    // the data ends in a 0xFF.
    Bytes stuffing = file;
    std::size_t lastStuffed = 0;
    int changed = 0;
    // The bound keeps both bytes of a pair inside the scan, so the 0xFF of EOI is never taken as
    // the first of a pair.
    for (std::size_t i = scanStart; i + 1 < scanEnd; ++i) {
      if (stuffing[i] != 0xFF || stuffing[i + 1] != 0x00) continue;
      // Goes through 0xD0 to 0xFE, 47 values, and then starts again; the tenth change writes 0xD9,
      // the EOI code. 0xFF is never written, so the next step of the loop cannot mistake a changed
      // byte for the start of a new pair.
      stuffing[i + 1] = std::uint8_t(0xD0 + changed++ % 0x2F);
      lastStuffed = i;
    }
    // Makes sure that there was something to change, and that lastStuffed is a real position and
    // not its initial 0.
    ASSERT_GT(changed, 3) << name;
    // The table shows the expected equality: 420_stuffing_changed has the same output hash as
    // encoded/y22_c11_333x77, the undamaged picture.
    inputs.push_back({name + "_stuffing_changed", stuffing});
    // Taken from the untouched file. The end of the range is exclusive, so the + 1 keeps the 0xFF
    // itself as the last byte.
    inputs.push_back({name + "_cut_after_ff", Bytes(file.begin(), file.begin() + std::ptrdiff_t(lastStuffed + 1))});
    Bytes ff = file;
    // Overwrites whatever stands there, which may be plain data, a stuffed zero or part of a
    // restart marker. All four bases are recorded as null for this damage.
    for (std::size_t i = scanStart + 30; i < scanEnd; i += 61) ff[i] = 0xFF;
    inputs.push_back({name + "_ff_every_61", ff});
    Bytes noise = file;
    // Both draws come from one generator, so their order shapes the file. Since C++17 the right
    // side of an assignment is evaluated first: the new byte is drawn before its position.
    // Splitting the statement with the position first would give other files and break the noise
    // rows. Positions may repeat, so up to twelve bytes change.
    for (int i = 0; i < 12; ++i) noise[scanStart + std::size_t(random.below(int(length)))] = std::uint8_t(random.next());
    inputs.push_back({name + "_noise", noise});
    for (std::uint8_t marker : {std::uint8_t(0xD9), std::uint8_t(0xD3)}) {
      Bytes inserted = file;
      // The middle of the scan, counted in bytes, so the marker can fall inside a code. The two
      // bytes are inserted and not written over, so no scan data is lost. In the table the 0xD9
      // and 0xD3 copies of each base share one output hash.
      std::ptrdiff_t at = std::ptrdiff_t(scanStart + length / 2);
      inserted.insert(inserted.begin() + at, {0xFF, marker});
      // "_ffd9_inside" is 12 characters, 13 with the terminator.
      char suffix[16];
      std::snprintf(suffix, sizeof suffix, "_ff%02x_inside", marker);
      inputs.push_back({name + suffix, inserted});
    }
  }
  expectAsRecorded("damaged", inputs);
}

// Blocks of random terms, from DC only to full: every run and magnitude
// size the hand-made tables hold, 16-bit quantisation, 2×2 sampling for all
// three components, restart intervals, and pictures that end in zero bits.
jpegtest::BlockSpec randomBlock(Random& random) {
  jpegtest::BlockSpec block;
  // From -400 to 400. It is a difference to the previous DC value, not the value itself.
  block.dcDiff = random.below(801) - 400;
  // A quarter of the blocks get no AC terms. The others ask for 0 to 39, so a few more end up with
  // DC only. The second draw happens only when the first is not 0, so blocks use up different
  // amounts of the random sequence.
  int terms = random.below(4) == 0 ? 0 : random.below(40);
  // Counts the AC positions already filled, of the 63 in a block.
  int k = 0;
  for (int t = 0; t < terms && k < 63; ++t) {
    // The limit keeps the term inside the block: with k = 60 the run is 0 to 2, so k ends at 63 at
    // most. Runs reach 23, and JPEG codes a run above 15 with a separate symbol for sixteen zeros
    // first.
    int run = random.below(std::min(24, 63 - k));
    // One term in three may be as large as 1023, the largest value of ten bits; the others stay
    // within 12. The 1 + keeps zero out, since a zero is part of a run and not a term.
    int magnitude = 1 + random.below(random.below(3) == 0 ? 1023 : 12);
    block.ac.push_back({run, random.below(2) ? magnitude : -magnitude});
    // The zeros of the run and the term after them.
    k += run + 1;
  }
  return block;
}

TEST(JpegOutputHashes, HandMadeFiles) {
  struct RandomCase {
    const char* name;
    int width, height, components;
    int sampling[3][2];
    int quantValue;
    bool sixteenBitQuant;
    int restartInterval;
    int blocks;  // -1: every block of the picture
    bool cutInHalf;  // the rest of the picture from zero bits
  };
  // The cases draw from one generator in this order, so a new case belongs at the end; put
  // earlier, it would change the blocks of those after it.
  const RandomCase cases[] = {
      {"random_all_2x2", 40, 24, 3, {{2, 2}, {2, 2}, {2, 2}}, 3, false, -1, -1, false},
      {"random_grey_restarts", 50, 30, 1, {{1, 1}, {1, 1}, {1, 1}}, 700, true, 3, -1, false},
      {"random_y21_cut", 37, 21, 3, {{2, 1}, {1, 1}, {1, 1}}, 1, false, -1, 9, true},
  };
  std::vector<Input> inputs;
  Random random{29};
  for (const RandomCase& c : cases) {
    jpegtest::MiniJpeg j;
    j.width = c.width;
    j.height = c.height;
    j.components = c.components;
    for (int i = 0; i < 3; ++i) {
      j.sampling[i][0] = c.sampling[i][0];
      j.sampling[i][1] = c.sampling[i][1];
    }
    j.quantValue = c.quantValue;
    j.sixteenBitQuant = c.sixteenBitQuant;
    j.restartInterval = c.restartInterval;
    // Needs the size, the component count and the sampling set above. In the first case all
    // components are 2×2, so an MCU covers 16×16 pixels: 40×24 gives 3 × 2 = 6 MCUs of 12 blocks,
    // 72 in all. The cut case gives 9 blocks where its picture has 9 MCUs of 4, or 36.
    const int blocks = c.blocks >= 0 ? c.blocks : j.mcuCount() * j.blocksPerMcu();
    for (int b = 0; b < blocks; ++b) j.blocks.push_back(randomBlock(random));
    j.build();
    if (c.cutInHalf) {
      // Done after build() and before bytes(), so the headers still describe the whole picture.
      // Clearing EOI as well lets the file end in the middle of the scan.
      j.scan.resize(j.scan.size() / 2);
      j.eoi.clear();
    }
    inputs.push_back({c.name, j.bytes()});
  }
  {
    // A wide picture from a two-byte scan: one block, then zero bits.
    jpegtest::MiniJpeg j;
    // The width is that of 2048 blocks of 8 pixels, against 16 bits of scan data, so nearly the
    // whole picture is decoded past the end of the file. The recorded output is not null: it
    // hashes 16384 × 8 × 4 = 524288 bytes of pixels.
    j.width = 16384;
    j.height = 8;
    j.build();
    // Replaces the scan after build(), which keeps the headers made for the full size.
    j.scan = {0x00, 0x00};
    j.eoi.clear();
    inputs.push_back({"zero_bits_16384x8", j.bytes()});
  }
  expectAsRecorded("hand_made", inputs);
}

}  // namespace
