// The name forms of an open and the shared attribute-only and local-open rules.
#include <string>

#include <gtest/gtest.h>
#include <rdrshare.h>

#include "namecls.h"

namespace {

TEST(NameForm, FormsIndexesAndRefusals) {
  struct Case {
    const char16_t* name;
    NTSTATUS status;
    RDR_NAME_FORM form;
    ULONG index;
  } cases[] = {
      {u"\\X:\\SYS1\\file", STATUS_SUCCESS, RDR_NAME_DRIVE, 23},
      {u"\\a:\\f", STATUS_SUCCESS, RDR_NAME_DRIVE, 0},
      {u"\\Z:", STATUS_SUCCESS, RDR_NAME_DRIVE, 25},
      {u"\\z:\\f", STATUS_SUCCESS, RDR_NAME_DRIVE, 25},
      {u"\\1:\\f", STATUS_OBJECT_NAME_INVALID, RDR_NAME_UNC, 0},
      {u"\\[:\\f", STATUS_OBJECT_NAME_INVALID, RDR_NAME_UNC, 0},
      {u"\\LPT1:\\q", STATUS_SUCCESS, RDR_NAME_DEVICE, 0},
      {u"\\lpt9:", STATUS_SUCCESS, RDR_NAME_DEVICE, 8},
      {u"\\LPT0:\\q", STATUS_OBJECT_NAME_INVALID, RDR_NAME_UNC, 0},
      {u"\\COM1:\\q", STATUS_OBJECT_NAME_INVALID, RDR_NAME_UNC, 0},
      {u"\\LPT:\\qq", STATUS_SUCCESS, RDR_NAME_UNC, 0},
      {u"\\SYS1\\share\\file", STATUS_SUCCESS, RDR_NAME_UNC, 0},
      {u"\\X:", STATUS_SUCCESS, RDR_NAME_DRIVE, 23},
      {u"\\X", STATUS_SUCCESS, RDR_NAME_UNC, 0},
  };
  for (const auto& c : cases) {
    std::u16string text(c.name);
    UNICODE_STRING name{static_cast<USHORT>(text.size() * 2), static_cast<USHORT>(text.size() * 2), text.data()};
    RDR_NAME_FORM form = RDR_NAME_UNC;
    ULONG index = 99;
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    EXPECT_EQ(classifyName(&name, &form, &index), c.status);
    if (c.status == STATUS_SUCCESS) {
      EXPECT_EQ(form, c.form);
      EXPECT_EQ(index, c.index);
    }
  }
}

TEST(OpenRules, AttributeOnlyAndLocalOpenAccess) {
  struct Case {
    std::uint32_t access;
    bool attributeOnly;
    bool local;
  } cases[] = {
      {0, true, true},
      {0x80, true, true},
      {0x100080, true, true},
      {0x100000, true, true},
      {0x81, false, false},        // read data too
      {0x10000, false, true},      // delete
      {0x110080, false, true},     // delete, synchronize, read attributes
      {0x30000, false, true},      // delete, read control
      {0x10001, false, false},     // delete with read data goes to the service
      {0x40010000, false, false},  // generic write with delete
      {0x120089, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.access);
    EXPECT_EQ(hvx::rdr::isAttributeOnlyOpen(c.access), c.attributeOnly);
    EXPECT_EQ(hvx::rdr::isLocalOpenAccess(c.access), c.local);
  }
}

}  // namespace
