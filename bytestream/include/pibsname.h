// The name item of the requests and its process-wide 13488 -> 61952 name converter.
#pragma once

class PiBsLLCPString {
 public:
  // Deletes the process-wide 13488 -> 61952 name converter when it exists; the next name
  // item makes a new one.
  static void deleteConverter();
};
