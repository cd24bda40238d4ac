// bubblegen DIR: writes bubble100.bmp, bubble70.bmp and tavik.ico into DIR.
#include <exception>
#include <iostream>

#include "tools/bubblegen/asset_files.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: bubblegen OUTPUT_DIRECTORY\n";
    return 2;
  }
  try {
    tavik::bubblegen::WriteAssetFiles(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "bubblegen: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
