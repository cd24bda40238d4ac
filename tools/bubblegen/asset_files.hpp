// The files the generator writes, by name.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tavik::bubblegen {

struct AssetFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// bubble100.bmp, bubble70.bmp and tavik.ico.
std::vector<AssetFile> AssetFiles();

// Writes AssetFiles() into an existing directory; a failed write throws std::runtime_error.
void WriteAssetFiles(const std::filesystem::path& directory);

}  // namespace tavik::bubblegen
