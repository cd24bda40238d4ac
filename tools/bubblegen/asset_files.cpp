/*
 * Every asset is encoded in memory before the first file is opened, then written in list order, so
 * a failed write leaves the files before it in place.
 */
#include "tools/bubblegen/asset_files.hpp"

#include <fstream>
#include <stdexcept>

#include "tools/bubblegen/bmp_file.hpp"
#include "tools/bubblegen/bubble_art.hpp"
#include "tools/bubblegen/icon_art.hpp"

namespace tavik::bubblegen {

std::vector<AssetFile> AssetFiles() {
  return {{"bubble100.bmp", EncodeBitmap8(DrawLargeBubble())},
          {"bubble70.bmp", EncodeBitmap8(DrawSmallBubble())},
          {"tavik.ico", EncodeIcon()}};
}

void WriteAssetFiles(const std::filesystem::path& directory) {
  for (const AssetFile& file : AssetFiles()) {
    const std::filesystem::path path = directory / file.name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(file.bytes.data()), static_cast<std::streamsize>(file.bytes.size()));
    // Closing flushes buffered bytes, so the check below also catches errors that show up only
    // then, as well as a failed open.
    out.close();
    if (!out) throw std::runtime_error("cannot write " + path.string());
  }
}

}  // namespace tavik::bubblegen
