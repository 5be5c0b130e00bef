// The Windows 95 binding as the provider core sees it: ANSI records, the Windows 95 usage
// values, the server touched before every file-system call on a remote name, and the
// messages of this provider.
#pragma once

#include "providerbinding.h"

namespace hvx::np9 {

const np::ProviderBinding& binding95();

}  // namespace hvx::np9
