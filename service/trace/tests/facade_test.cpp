// The trace facade: which records each mask lets through, the exit record on unwinding,
// refused registration, buffers, and the mask word after unregistration.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "hvxtest.h"
#include "lumtrace_store.h"
#include "pitrace.h"

namespace {

constexpr std::uint32_t COMPONENT = 2;
constexpr std::uint32_t ID = traceId(COMPONENT, 3, 7);

using Kinds = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // kind, point

// The records written since the previous call.
Kinds written() {
  static std::size_t seen = 0;
  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  if (records.size() < seen) seen = 0;  // a fresh workstation root
  Kinds out;
  for (std::size_t i = seen; i < records.size(); ++i) out.emplace_back(records[i].kind(), records[i].point());
  seen = records.size();
  return out;
}

std::uint16_t tracedFunction() {
  TraceScope scope(ID);
  scope.data(1, 42);
  scope.error(1);
  return scope.result(7);
}

class TraceFacade : public ::testing::Test {
 protected:
  void SetUp() override {
    traceRegister(COMPONENT);
    ASSERT_NE(traceHandle, 0u);
  }
  void TearDown() override { traceUnregister(); }
  hvx::test::TempRoot root_;
};

}  // namespace

TEST_F(TraceFacade, MaskDecidesWhichRecordsAreWritten) {
  struct Case {
    std::uint32_t mask;
    Kinds expected;
  } cases[] = {
      {0, {}},
      {TRACE_MASK_ENTRY, {{1, 0}}},
      {TRACE_MASK_EXIT, {{8, 0}}},
      {TRACE_MASK_DATA, {{4, 1}}},
      {TRACE_MASK_ERROR, {{2, 1}}},
      {TRACE_MASK_RC, {{4, 0}}},
      {TRACE_MASK_DATA2 | 0x04 | 0x40, {}},
      {0xFF, {{1, 0}, {4, 1}, {2, 1}, {4, 0}, {8, 0}}},
  };
  for (const auto& c : cases) {
    written();
    ASSERT_TRUE(lumtrace::writeMask(COMPONENT, c.mask));
    EXPECT_EQ(tracedFunction(), 7);
    EXPECT_EQ(written(), c.expected) << "mask " << c.mask;
  }
}

TEST_F(TraceFacade, EntryExitErrorAndResultCarryTheirValues) {
  lumtrace::writeMask(COMPONENT, 0xFF);
  tracedFunction();
  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  ASSERT_EQ(records.size(), 5u);
  EXPECT_EQ(records[0].value(), ID);
  EXPECT_EQ(records[1].value(), 42u);
  EXPECT_EQ(records[2].value(), ID);  // an error record carries the function's id
  EXPECT_EQ(records[3].value(), 7u);
  EXPECT_EQ(records[4].value(), ID);
  EXPECT_EQ(records[4].component, COMPONENT);
}

TEST_F(TraceFacade, ExitRecordWrittenWhenAnExceptionUnwinds) {
  lumtrace::writeMask(COMPONENT, TRACE_MASK_EXIT);
  EXPECT_THROW(
      {
        TraceScope scope(ID);
        throw std::runtime_error("unwind");
      },
      std::runtime_error);
  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].kind(), 8u);
  EXPECT_EQ(records[0].value(), ID);
}

TEST_F(TraceFacade, BuffersStopAtFirstEmptyLength) {
  lumtrace::writeMask(COMPONENT, 0xFF);
  const char a[] = "abc";
  const std::uint8_t b[] = {1, 2};
  traceBuffers(ID, TRACE_KIND_DATA, 2, 0, a, 3, a);
  EXPECT_TRUE(written().empty());
  traceBuffers(ID, TRACE_KIND_DATA, 2, 3, a, 2, b, -1, a, 3, a);
  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].data, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ(records[1].data, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(records[1].point(), 2u);
}

TEST_F(TraceFacade, UnregisterPointsTheMaskBackAtTheZeroWord) {
  lumtrace::writeMask(COMPONENT, 0xFF);
  EXPECT_TRUE(traceOn(TRACE_MASK_ENTRY));
  traceUnregister();
  EXPECT_EQ(traceMask.load(), &pitrace_detail::zeroWord);
  EXPECT_FALSE(traceOn(TRACE_MASK_ENTRY));
  tracedFunction();
  EXPECT_TRUE(written().empty());
  traceRegister(COMPONENT);  // for TearDown
}

TEST(TraceFacadeRefused, NoRecordsAndTheFunctionStillWorks) {
  hvx::test::TempRoot root;
  std::ofstream(root.path() / "trace") << "blocks the trace folder";
  traceRegister(COMPONENT);
  EXPECT_EQ(traceHandle, 0u);
  EXPECT_EQ(traceMask.load(), &pitrace_detail::zeroWord);
  EXPECT_EQ(tracedFunction(), 7);
  traceUnregister();
}

TEST_F(TraceFacade, MaskChangedFromAnotherProcessTakesEffectAtTheNextRecord) {
  lumtrace::writeMask(COMPONENT, 0);
  written();
  {
    TraceScope scope(ID);
    std::string cmd = hvx::test::programPath("hvxtrace").string() + " mask " + std::to_string(COMPONENT) + " 0x10";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    scope.data(1, 5);  // the first record site after the change
  }
  EXPECT_EQ(written(), (Kinds{{4, 1}}));
}

TEST(TraceFacadeKernel, DriverRegistrationWritesThroughTheKernelCalls) {
  hvx::test::TempRoot root;
  traceRegisterKernel();
  ASSERT_NE(traceHandle, 0u);
  ASSERT_TRUE(lumtrace::writeMask(TRACE_COMP_DRIVER, TRACE_MASK_ENTRY | TRACE_MASK_EXIT));
  { TraceScope scope(traceId(TRACE_COMP_DRIVER, 1, 2)); }
  traceUnregister(true);
  EXPECT_EQ(traceMask.load(), &pitrace_detail::zeroWord);
  auto records = lumtrace::readTraceFile(lumtrace::traceFile());
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].component, std::uint32_t(TRACE_COMP_DRIVER));
  EXPECT_EQ(records[0].value(), traceId(TRACE_COMP_DRIVER, 1, 2));
  EXPECT_EQ(records[1].kind(), 8u);
}
