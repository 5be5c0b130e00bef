// Building the image of one conversion table from iconv, in the layout the national-language
// library reads.
#pragma once

#include <string>
#include <vector>

namespace tqmnltbl {

// The image converting src to tgt, or an empty image with the reason in why.
std::vector<unsigned char> buildImage(int src, int tgt, std::string& why);

}  // namespace tqmnltbl
