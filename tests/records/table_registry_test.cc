// The table registry against a scripted record manager: the Open, Create,
// Stat and Reset requests byte by byte, path splitting, lock retries, the
// status of a failed open, slot limits, and the keyed and sequential reads with their
// buffers, key values and the guard on the caller's record buffer.
#include "records/table_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "platform/memory_file_system.h"
#include "tests/records/scripted_record_manager.h"
#include "tests/test_support.h"

namespace torvane {
namespace {

using testing::FakeClock;
using testing::ScriptedRecordManager;
using testing::ScriptedReply;
using testing::StatAnswer;

// File number that the fixture's Open registers unless a case passes another. It is nonzero
// because 0 marks a free slot.
constexpr int16_t kTable = 503;

// What a key buffer holds when it carries `text` zero-terminated.
std::string ZeroTerminated(const std::string& text) {
  // Pads with zero bytes up to kRequestKeySize, so DADES\TVRebut.dat (17 characters) is followed
  // by kRequestKeySize - 17 zeros. The text must not be longer than the key buffer.
  return text + std::string(kRequestKeySize - text.size(), '\0');
}

class TableRegistryTest : public ::testing::Test {
 protected:
  // The registry is rooted at "ROOT\", so definition files are looked up in ROOT\ddf. The default
  // Stat answer describes 28-byte records with one key made of a single 4-byte segment, which
  // matches buffer_.
  TableRegistryTest() {
    fs_.CreateFolder("ROOT");
    fs_.CreateFolder("ROOT\\ddf");
    rm_.stat_answer = StatAnswer(28, {{4}});
  }

  // The default path has no extension, so ".dat" is added to the path that is sent.
  RecordStatus Open(int16_t file_number = kTable, std::string_view path = "DADES\\TVRebut") {
    return registry_.OpenTable(file_number, path, buffer_, 28);
  }
  // Only meaningful once the table is registered, because FindTableSlot answers a negative number
  // for a table that is not.
  const TableSlot& SlotOf(int16_t file_number) const {
    return registry_.Slot(registry_.FindTableSlot(file_number));
  }
  const testing::RecordedRequest& Last() const { return rm_.requests.back(); }
  std::string BufferText(size_t length) const {
    return std::string(reinterpret_cast<const char*>(buffer_), length);
  }

  ScriptedRecordManager rm_;
  MemoryFileSystem fs_;
  FakeClock clock_;
  // Declared after rm_, fs_ and clock_ so that they are built before the registry that holds
  // references to them.
  TableRegistry registry_{rm_, fs_, clock_, "ROOT\\"};
  uint8_t buffer_[28] = {};
};

TEST_F(TableRegistryTest, OpenSendsOwnerNameAndPathThenStat) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  // A table that opens at once costs one Open and one Stat, and no Create.
  ASSERT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpOpen, kOpStat}));

  const auto& open = rm_.requests[0];
  // The Open data carries four decimal digits and a zero byte, which is what data_length 5 counts.
  // The rest of the data buffer is spaces.
  for (int i = 0; i < 4; ++i) EXPECT_TRUE(open.data[i] >= '0' && open.data[i] <= '9');
  EXPECT_EQ(open.data[4], '\0');
  EXPECT_EQ(open.data.substr(5), std::string(kRequestDataSize - 5, ' '));
  EXPECT_EQ(open.data_length, 5u);
  EXPECT_EQ(open.key, ZeroTerminated("DADES\\TVRebut.dat"));
  // key_length counts the 17 path characters but not the terminating zero.
  EXPECT_EQ(open.key_length, 17);
  EXPECT_EQ(open.key_number, 0);
  EXPECT_EQ(open.position_block_bytes[0], '\0');

  const auto& stat = rm_.requests[1];
  // Stat sends a key of 255 spaces and a zero, and a data buffer of spaces for the answer to fill.
  EXPECT_EQ(stat.key, std::string(255, ' ') + '\0');
  EXPECT_EQ(stat.key_length, 255);
  EXPECT_EQ(stat.data, std::string(kRequestDataSize, ' '));
  EXPECT_EQ(stat.data_length, static_cast<uint32_t>(kRequestDataSize));
  EXPECT_EQ(stat.key_number, 0);

  const TableSlot& slot = SlotOf(kTable);
  // Both requests carry the slot's own position block, as the Create and the reads below also do.
  EXPECT_EQ(open.position_block, slot.PositionBlock);
  EXPECT_EQ(stat.position_block, slot.PositionBlock);
  EXPECT_EQ(slot.FileNumber, kTable);
  EXPECT_EQ(slot.RecordBuffer, buffer_);
  EXPECT_EQ(slot.RecordLength, 28);
  EXPECT_EQ(slot.KeyNumber, 0);
  // The key value starts as zero bytes, as long as key 0, which is 4 bytes in the default Stat
  // answer.
  EXPECT_EQ(slot.KeyValue, std::string(4, '\0'));
}

TEST(TableRegistryPaths, SplitIntoFolderNameAndExtension) {
  struct Case {
    const char* path;
    const char* sent;
    const char* definition;
  };
  // ".dat" is added only when the last path component has no dot, and a dot in a folder, as in
  // A.B\C, does not count. The definition name is that last component up to its first dot. ":" and
  // "/" end a folder just as "\" does.
  const Case cases[] = {
      {"DADES\\TVRebut", "DADES\\TVRebut.dat", "ROOT\\ddf\\TVRebut.xdf"},
      {"DADES\\X.BTR", "DADES\\X.BTR", "ROOT\\ddf\\X.xdf"},
      {"A.B\\C", "A.B\\C.dat", "ROOT\\ddf\\C.xdf"},
      {"TVRebut", "TVRebut.dat", "ROOT\\ddf\\TVRebut.xdf"},
      {"C:X.Y", "C:X.Y", "ROOT\\ddf\\X.xdf"},
      {"D/a.b.c", "D/a.b.c", "ROOT\\ddf\\a.xdf"},
      {"R\\DADES\\Arx.tar.gz", "R\\DADES\\Arx.tar.gz", "ROOT\\ddf\\Arx.xdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ScriptedRecordManager rm;
    rm.stat_answer = StatAnswer(28, {{1}});
    rm.QueueStatuses({12, 0, 0});  // missing, created, opened
    MemoryFileSystem fs;
    fs.CreateFolder("ROOT");
    fs.CreateFolder("ROOT\\ddf");
    FakeClock clock;
    TableRegistry registry(rm, fs, clock, "ROOT\\");
    uint8_t buffer[28] = {};
    ASSERT_EQ(registry.OpenTable(kTable, c.path, buffer, 28), RecordStatus::kOk);

    ASSERT_EQ(rm.Operations(), (std::vector<uint16_t>{kOpOpen, kOpCreate, kOpOpen, kOpStat}));
    for (int i : {0, 1, 2}) {
      // The first Open, the Create and the second Open all send the same path.
      EXPECT_EQ(rm.requests[i].key, ZeroTerminated(c.sent));
      EXPECT_EQ(rm.requests[i].key_length, std::strlen(c.sent));
    }
    // A missing definition file is created empty and the Create carries spaces.
    EXPECT_EQ(fs.GetFile(c.definition), std::string());
    EXPECT_EQ(rm.requests[1].data, std::string(kRequestDataSize, ' '));
  }
}

TEST_F(TableRegistryTest, LockedFileIsTriedAgainEveryThreeSeconds) {
  // Status 85 twice, then success: the two waits of 3000 ms give the 6000 ms slept, and the Stat
  // follows only the Open that succeeded.
  rm_.QueueStatuses({85, 85, 0});
  ASSERT_EQ(Open(), RecordStatus::kOk);
  EXPECT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpOpen, kOpOpen, kOpOpen, kOpStat}));
  EXPECT_EQ(clock_.slept_ms, 6000);
  EXPECT_EQ(rm_.requests[2].data.substr(0, 5), rm_.requests[0].data.substr(0, 5));
}

TEST_F(TableRegistryTest, MissingFileIsCreatedFromItsDefinition) {
  // The definition file starts with a two-byte little-endian length, here 3. Only "abc" goes into
  // the Create, and "XYZ" is ignored.
  fs_.SetFile("ROOT\\ddf\\TVRebut.xdf", std::string("\x03\x00"
                                                    "abcXYZ",
                                                    8));
  rm_.QueueStatuses({12, 0, 0});
  ASSERT_EQ(Open(), RecordStatus::kOk);
  ASSERT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpOpen, kOpCreate, kOpOpen, kOpStat}));

  const auto& create = rm_.requests[1];
  EXPECT_EQ(create.data, "abc" + std::string(kRequestDataSize - 3, ' '));
  EXPECT_EQ(create.data_length, static_cast<uint32_t>(kRequestDataSize));
  EXPECT_EQ(create.key, ZeroTerminated("DADES\\TVRebut.dat"));
  EXPECT_EQ(create.key_length, 17);
  // The Create uses key number -1, where the Open and the Stat use 0.
  EXPECT_EQ(create.key_number, -1);
  EXPECT_EQ(create.position_block, SlotOf(kTable).PositionBlock);
  // The Open after the Create is the same request as the first.
  EXPECT_EQ(rm_.requests[2].data, rm_.requests[0].data);
  EXPECT_EQ(rm_.requests[2].data_length, 5u);
  EXPECT_EQ(SlotOf(kTable).RecordLength, 28);
  EXPECT_EQ(SlotOf(kTable).KeyValue, std::string(4, '\0'));
}

TEST_F(TableRegistryTest, DefinitionLongerThanTheDataBufferIsCutToIt) {
  const std::string definition(2000, 'd');
  // The length prefix 2000 exceeds the data buffer, so the Create carries kRequestDataSize bytes
  // of the definition and no padding spaces.
  fs_.SetFile("ROOT\\ddf\\TVRebut.xdf", std::string("\xD0\x07", 2) + definition);
  rm_.QueueStatuses({12, 0, 0});
  ASSERT_EQ(Open(), RecordStatus::kOk);
  EXPECT_EQ(rm_.requests[1].data, std::string(kRequestDataSize, 'd'));
}

TEST_F(TableRegistryTest, FailingCreateReportsItsStatusAndRegistersNothing) {
  // The Open answers 12 and the Create answers 25. The Create's status comes back as kCreateIo,
  // and the table is not registered.
  rm_.QueueStatuses({12, 25});
  EXPECT_EQ(Open(), RecordStatus::kCreateIo);
  EXPECT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpOpen, kOpCreate}));
  EXPECT_LT(registry_.FindTableSlot(kTable), 0);  // nothing registered
  EXPECT_EQ(fs_.GetFile("ROOT\\ddf\\TVRebut.xdf"), std::string());
}

TEST_F(TableRegistryTest, FileStillMissingAfterItsCreationIsNotCreatedAgain) {
  // The second Open still answers 12 after a successful Create, so the open fails with
  // kFileNotFound and no second Create is sent.
  rm_.QueueStatuses({12, 0, 12});
  EXPECT_EQ(Open(), RecordStatus::kFileNotFound);
  EXPECT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpOpen, kOpCreate, kOpOpen}));
}

TEST_F(TableRegistryTest, PathsTheKeyBufferCannotCarryAreNotSent) {
  const std::string longest = std::string(251, 'p');  // + ".dat" = 255
  ASSERT_EQ(registry_.OpenTable(1, longest, buffer_, 28), RecordStatus::kOk);
  EXPECT_EQ(rm_.requests[0].key_length, 255);
  // 255 path characters plus the zero fill the key buffer exactly.
  EXPECT_EQ(rm_.requests[0].key, longest + ".dat" + '\0');

  rm_.requests.clear();
  // A path of 306 characters cannot fit, so OpenTable answers kInvalidFileName before sending any
  // request, and it registers nothing.
  const std::string too_long = "DADES\\" + std::string(300, 'p');
  EXPECT_EQ(registry_.OpenTable(2, too_long, buffer_, 28), RecordStatus::kInvalidFileName);
  EXPECT_TRUE(rm_.requests.empty());
  EXPECT_LT(registry_.FindTableSlot(2), 0);
}

TEST_F(TableRegistryTest, RegisteredNumberGives1002AndKeepsTheFirstRegistration) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  rm_.requests.clear();
  uint8_t other[28] = {};
  // Registering a number that is already held fails without any request, whatever the path or
  // buffer, and the slot keeps the first buffer.
  EXPECT_EQ(registry_.OpenTable(kTable, "DADES\\Other", other, 28),
            RecordStatus::kAlreadyRegistered);
  EXPECT_TRUE(rm_.requests.empty());
  EXPECT_EQ(SlotOf(kTable).RecordBuffer, buffer_);
}

TEST_F(TableRegistryTest, FortyFirstTableGives1003) {
  for (int16_t number = 1; number <= kTableSlots; ++number) {
    ASSERT_EQ(Open(number), RecordStatus::kOk);
  }
  // With no free slot left, FindTableSlot answers 0 for an unregistered number, which is neither a
  // slot nor a negated free slot.
  EXPECT_EQ(registry_.FindTableSlot(999), 0);
  rm_.requests.clear();
  EXPECT_EQ(Open(999), RecordStatus::kNoFreeSlot);
  EXPECT_TRUE(rm_.requests.empty());
  EXPECT_EQ(registry_.FindTableSlot(1), 40);  // slots are taken from the top
  EXPECT_EQ(registry_.FindTableSlot(40), 1);
}

TEST_F(TableRegistryTest, FindTableSlotAnswersTheHighestFreeSlot) {
  // An unregistered number gives the highest free slot, negated: -40 while every slot is free, and
  // -39 once slot 40 is taken.
  EXPECT_EQ(registry_.FindTableSlot(kTable), -40);
  ASSERT_EQ(Open(), RecordStatus::kOk);  // takes slot 40
  EXPECT_EQ(registry_.FindTableSlot(kTable), 40);
  EXPECT_EQ(registry_.FindTableSlot(505), -39);
}

TEST_F(TableRegistryTest, StatGivesRecordAndKeyLengths) {
  // Each inner list holds one key's segment lengths, so key 1 measures 2 + 4 + 6 = 12. Key numbers
  // 3 and -1 give 0, and every call reports the record length of 100.
  rm_.stat_answer = StatAnswer(100, {{4}, {2, 4, 6}, {1}});
  ASSERT_EQ(Open(), RecordStatus::kOk);
  struct Case {
    int16_t key_number;
    int16_t key_length;
  };
  for (const Case& c : {Case{0, 4}, Case{1, 12}, Case{2, 1}, Case{3, 0}, Case{-1, 0}}) {
    SCOPED_TRACE(c.key_number);
    int16_t key_length = -7;
    int16_t record_length = -7;
    registry_.ReadTableStats(kTable, c.key_number, &key_length, &record_length);
    EXPECT_EQ(key_length, c.key_length);
    EXPECT_EQ(record_length, 100);
  }
  rm_.requests.clear();
  int16_t key_length = -7;
  int16_t record_length = -7;
  // An unregistered table gives zero lengths without sending a Stat.
  registry_.ReadTableStats(999, 0, &key_length, &record_length);
  EXPECT_EQ(key_length, 0);
  EXPECT_EQ(record_length, 0);
  EXPECT_TRUE(rm_.requests.empty());
}

TEST_F(TableRegistryTest, KeyWhoseSegmentsRunPastTheAnswerHasNoLength) {
  std::string answer = StatAnswer(28, {{4}});
  answer[4] = 2;  // claims a second key whose segments never end
  // Segments of 16 bytes, each with length 1 and the flag for a following segment, fill the answer
  // up to kRequestDataSize, so key 1 never reaches its last segment.
  while (answer.size() + 16 <= static_cast<size_t>(kRequestDataSize)) {
    std::string segment(16, '\0');
    segment[2] = 1;     // length
    segment[4] = 0x10;  // another segment follows
    answer += segment;
  }
  rm_.stat_answer = answer;
  ASSERT_EQ(Open(), RecordStatus::kOk);
  int16_t key_length = -7;
  int16_t record_length = 0;
  registry_.ReadTableStats(kTable, 1, &key_length, &record_length);
  EXPECT_EQ(key_length, 0);
  // With no usable key length, a keyed read on key 1 is refused as kNoSuchKey.
  EXPECT_EQ(registry_.ReadByKey(kTable, 1, "", 1), RecordStatus::kNoSuchKey);
}

// A record manager whose record length exceeds the caller's buffer, or whose
// Stat fails and leaves spaces, has its records cut to the buffer's room.
TEST(TableRegistryRoom, RecordsAreCutToTheRoomOfTheBuffer) {
  struct Case {
    const char* name;
    std::string stat_answer;
  };
  const Case cases[] = {
      {"record of 500 bytes", StatAnswer(500, {{4}})},
      {"Stat that answers nothing", ""},  // the lengths come from the spaces sent
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedRecordManager rm;
    rm.stat_answer = c.stat_answer;
    MemoryFileSystem fs;
    FakeClock clock;
    TableRegistry registry(rm, fs, clock, "ROOT\\");
    // Forty bytes of '#', of which only the first 28 are handed over as the record buffer. The
    // last 12 bytes reveal any write past that room.
    uint8_t memory[40];
    std::memset(memory, '#', sizeof memory);  // room 28, then a guard area
    ASSERT_EQ(registry.OpenTable(kTable, "T", memory, 28), RecordStatus::kOk);
    const TableSlot& slot = registry.Slot(registry.FindTableSlot(kTable));
    // Whatever length the Stat claims, the record length is cut to the 28 bytes of room.
    EXPECT_EQ(slot.RecordLength, 28);
    EXPECT_LE(slot.KeyValue.size(), 255u);

    rm.replies.push_back(ScriptedReply{22, std::string(500, 'R'), {}, {}});
    EXPECT_EQ(registry.ReadByKey(kTable, 0, "", 1), RecordStatus::kOk);
    // The request offers only 28 bytes and only 28 are copied back, so the guard bytes stay
    // untouched even though the status 22 reply delivered 500.
    EXPECT_EQ(rm.requests.back().data_length, 28u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory), 28), std::string(28, 'R'));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(memory) + 28, 12), std::string(12, '#'));
  }
}

TEST_F(TableRegistryTest, ReadRequestsFillTheirBuffers) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  std::memcpy(buffer_, "record-bytes-of-twenty-eight", 28);
  struct Case {
    const char* name;
    int16_t direction;  // -1: ReadNext
    uint16_t operation;
    char key_fill;
  };
  const Case cases[] = {
      {"get equal", 0, kOpGetEqual, ' '},
      {"get greater or equal", 1, kOpGetGreaterOrEqual, '\0'},
      {"get next", -1, kOpGetNext, ' '},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rm_.replies.push_back(ScriptedReply{0, std::nullopt, 0u, std::string("K001")});
    // Here -1 stands for ReadNext, because ReadByKey itself refuses a negative direction.
    // Direction 0 is a get-equal and direction 1 is a get-greater-or-equal.
    const RecordStatus status = c.direction < 0
                                    ? registry_.ReadNext(kTable)
                                    : registry_.ReadByKey(kTable, 0, "K001", c.direction);
    EXPECT_EQ(status, RecordStatus::kOk);
    const auto& request = Last();
    EXPECT_EQ(request.operation, c.operation);
    EXPECT_EQ(request.data,
              "record-bytes-of-twenty-eight" + std::string(kRequestDataSize - 28, ' '));
    EXPECT_EQ(request.data_length, 28u);
    // A get-greater-or-equal pads the key with zero bytes and the others pad it with spaces. The
    // get-next case sends K001 because that is the key value left by the read before it.
    EXPECT_EQ(request.key, "K001" + std::string(kRequestKeySize - 4, c.key_fill));
    EXPECT_EQ(request.key_length, 4);
    EXPECT_EQ(request.key_number, 0);
    EXPECT_EQ(request.position_block, SlotOf(kTable).PositionBlock);
  }
}

// A read of a table with shorter records, after one that filled its whole
// record: its data buffer is blank past its own record.
TEST_F(TableRegistryTest, ReadAfterALongerRecordSendsBlanksPastItsRecord) {
  ASSERT_EQ(Open(), RecordStatus::kOk);  // records of 28 bytes
  constexpr int16_t kShortTable = 504;
  uint8_t short_buffer[10] = {};
  rm_.stat_answer = StatAnswer(10, {{4}});
  ASSERT_EQ(registry_.OpenTable(kShortTable, "DADES\\SHORT", short_buffer, 10), RecordStatus::kOk);
  // kTable's first keyed read sends a Stat, so the answer is set back to describe 28-byte records.
  rm_.stat_answer = StatAnswer(28, {{4}});

  const std::string long_record(28, 'L');
  rm_.replies.push_back(ScriptedReply{0, long_record, std::nullopt, std::string("K001")});
  ASSERT_EQ(registry_.ReadByKey(kTable, 0, "K001", 0), RecordStatus::kOk);
  EXPECT_EQ(BufferText(28), long_record);

  std::memcpy(short_buffer, "short-rec!", 10);
  // The short table's first keyed read also sends a Stat, which must describe its 10-byte records.
  rm_.stat_answer = StatAnswer(10, {{4}});
  rm_.replies.push_back(ScriptedReply{0, std::nullopt, 0u, std::string("K002")});
  ASSERT_EQ(registry_.ReadByKey(kShortTable, 0, "K002", 0), RecordStatus::kOk);
  // Past its own 10 bytes, the data buffer holds spaces and not the 'L's of the longer record.
  EXPECT_EQ(Last().data, "short-rec!" + std::string(kRequestDataSize - 10, ' '));
  EXPECT_EQ(Last().data_length, 10u);
}

TEST_F(TableRegistryTest, KeyValueFollowsTheRecordsRead) {
  // Key 0 is 4 bytes long and key 1 is 6 bytes long.
  rm_.stat_answer = StatAnswer(28, {{4}, {6}});
  ASSERT_EQ(Open(), RecordStatus::kOk);

  rm_.replies.push_back(ScriptedReply{0, {}, 0u, std::string("K001")});
  ASSERT_EQ(registry_.ReadByKey(kTable, 0, "AB", 1), RecordStatus::kOk);
  EXPECT_EQ(Last().key.substr(0, 4), std::string("AB\0\0", 4));  // padded with zero bytes
  // The slot's key value becomes the key returned with the record.
  EXPECT_EQ(SlotOf(kTable).KeyValue, "K001");

  rm_.replies.push_back(ScriptedReply{0, {}, 0u, std::string("K002XYZ")});
  ASSERT_EQ(registry_.ReadNext(kTable), RecordStatus::kOk);
  EXPECT_EQ(Last().key.substr(0, 4), "K001");  // the key of the record last read
  EXPECT_EQ(SlotOf(kTable).KeyValue, "K002");  // keeps its length

  ASSERT_EQ(registry_.ReadByKey(kTable, 1, "ABCDEFGHIJ", 0), RecordStatus::kOk);
  // Key 1 is 6 bytes, so the caller's key is cut to ABCDEF and padded with spaces, the get-equal
  // fill.
  EXPECT_EQ(Last().key.substr(0, 7), "ABCDEF ");  // cut to the key's length
  EXPECT_EQ(Last().key_length, 6);
  EXPECT_EQ(Last().key_number, 1);
  EXPECT_EQ(SlotOf(kTable).KeyNumber, 1);

  ASSERT_EQ(registry_.ReadByKey(kTable, 0, "", 1), RecordStatus::kOk);
  EXPECT_EQ(Last().key, std::string(kRequestKeySize, '\0'));  // the first record of the key
}

TEST_F(TableRegistryTest, KeyTheTableDoesNotHaveGives1004AfterOnlyAStat) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  rm_.replies.push_back(ScriptedReply{0, {}, 0u, std::string("K001")});
  ASSERT_EQ(registry_.ReadByKey(kTable, 0, "K", 1), RecordStatus::kOk);
  rm_.requests.clear();

  // Key 1 does not exist in a table with only one key. Only a Stat is sent, and the slot keeps its
  // key number and key value.
  EXPECT_EQ(registry_.ReadByKey(kTable, 1, "X", 0), RecordStatus::kNoSuchKey);
  EXPECT_EQ(rm_.Operations(), (std::vector<uint16_t>{kOpStat}));
  EXPECT_EQ(SlotOf(kTable).KeyNumber, 0);
  EXPECT_EQ(SlotOf(kTable).KeyValue, "K001");
}

// The keys of an open table do not change: their lengths are asked once
// while it stays open.
TEST_F(TableRegistryTest, KeyLengthIsAskedOnceWhileTheTableIsOpen) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  rm_.requests.clear();
  for (int read = 0; read < 3; ++read) {
    rm_.replies.push_back(ScriptedReply{0, std::nullopt, 0u, std::string("K001")});
    ASSERT_EQ(registry_.ReadByKey(kTable, 0, "K001", 0), RecordStatus::kOk);
  }
  // The Stat precedes only the first keyed read, and the next two reads reuse the length it gave.
  EXPECT_EQ(rm_.Operations(),
            (std::vector<uint16_t>{kOpStat, kOpGetEqual, kOpGetEqual, kOpGetEqual}));
}

TEST_F(TableRegistryTest, UnregisteredTableGives3AndSendsNothing) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  rm_.requests.clear();
  EXPECT_EQ(registry_.ReadByKey(999, 0, "", 1), RecordStatus::kNotOpen);
  EXPECT_EQ(registry_.ReadNext(999), RecordStatus::kNotOpen);
  EXPECT_EQ(registry_.ReadNext(0), RecordStatus::kNotOpen);  // 0 marks a free slot
  // A negative direction is refused as kInvalidOperation before anything is sent.
  EXPECT_EQ(registry_.ReadByKey(kTable, 0, "", -1), RecordStatus::kInvalidOperation);
  EXPECT_TRUE(rm_.requests.empty());
}

TEST_F(TableRegistryTest, RecordBufferKeepsItsContentsWhenNothingIsDelivered) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  std::memcpy(buffer_, "the last record, kept intact", 28);
  // A status 9 reply carrying 28 bytes: the read reports kEndOfFile and copies none of them.
  rm_.replies.push_back(ScriptedReply{9, std::string(28, 'Z'), 0u, {}});
  EXPECT_EQ(registry_.ReadNext(kTable), RecordStatus::kEndOfFile);
  EXPECT_EQ(BufferText(28), "the last record, kept intact");
}

TEST_F(TableRegistryTest, ShortDeliveryReplacesOnlyWhatCame) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  std::memset(buffer_, '.', 28);
  // A successful reply of 6 bytes overwrites only the first 6 bytes of the buffer.
  rm_.replies.push_back(ScriptedReply{0, std::string("abcdef"), {}, {}});
  EXPECT_EQ(registry_.ReadNext(kTable), RecordStatus::kOk);
  EXPECT_EQ(BufferText(28), "abcdef" + std::string(22, '.'));
}

TEST_F(TableRegistryTest, ReadsTurnOnlyStatus22IntoSuccess) {
  ASSERT_EQ(Open(), RecordStatus::kOk);
  // Only 22 is treated as success alongside 0, and the other statuses map to their own values.
  // Unlike the open, a read returns 85 at once instead of retrying.
  const std::pair<int16_t, RecordStatus> cases[] = {
      {22, RecordStatus::kOk},         {4, RecordStatus::kKeyNotFound},
      {9, RecordStatus::kEndOfFile},   {84, RecordStatus::kRecordLocked},
      {85, RecordStatus::kFileLocked},
  };
  for (const auto& [answer, expected] : cases) {
    SCOPED_TRACE(answer);
    rm_.QueueStatuses({answer});
    EXPECT_EQ(registry_.ReadByKey(kTable, 0, "K", 0), expected);
    rm_.QueueStatuses({answer});
    EXPECT_EQ(registry_.ReadNext(kTable), expected);
  }
  EXPECT_EQ(clock_.slept_ms, 0);  // reads never wait
}

TEST_F(TableRegistryTest, FailingResetKeepsEverySlot) {
  ASSERT_EQ(Open(505), RecordStatus::kOk);
  ASSERT_EQ(Open(506), RecordStatus::kOk);
  // The Reset answers 20, which CloseAllTables reports as kInactive without freeing any slot.
  rm_.QueueStatuses({20});
  EXPECT_EQ(registry_.CloseAllTables(), RecordStatus::kInactive);

  const auto& reset = Last();
  EXPECT_EQ(reset.operation, kOpReset);
  // The Reset carries its own position block of spaces, not any table's, with zero lengths and key
  // number 0.
  EXPECT_EQ(reset.position_block_bytes, std::string(kPositionBlockSize, ' '));
  EXPECT_NE(reset.position_block, SlotOf(505).PositionBlock);
  EXPECT_NE(reset.position_block, SlotOf(506).PositionBlock);
  EXPECT_EQ(reset.data_length, 0u);
  EXPECT_EQ(reset.key_length, 0);
  EXPECT_EQ(reset.key_number, 0);
  EXPECT_GT(registry_.FindTableSlot(505), 0);
  EXPECT_GT(registry_.FindTableSlot(506), 0);
}

TEST_F(TableRegistryTest, ResetFreesEverySlot) {
  ASSERT_EQ(Open(505), RecordStatus::kOk);
  ASSERT_EQ(Open(506), RecordStatus::kOk);
  EXPECT_EQ(registry_.CloseAllTables(), RecordStatus::kOk);
  // After a successful Reset, every slot from 1 to kTableSlots is free again: file number 0, no
  // buffer and no key value.
  for (int number = 1; number <= kTableSlots; ++number) {
    EXPECT_EQ(registry_.Slot(number).FileNumber, 0);
    EXPECT_EQ(registry_.Slot(number).RecordBuffer, nullptr);
    EXPECT_TRUE(registry_.Slot(number).KeyValue.empty());
  }
  EXPECT_EQ(Open(505), RecordStatus::kOk);
}

}  // namespace
}  // namespace torvane
