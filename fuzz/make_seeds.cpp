// make_seeds: writes the fuzzer's seed inputs from the database descriptions
// in seed_databases.txt. Each database goes out several times, behind the
// host control headers that the fuzz target reads (see lifecycle_fuzzer.cpp).
//
//   mdbfilter_fuzz_seeds DESCRIPTIONS OUTPUT_FOLDER
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fixture/database_writer.h"
#include "fixture/description.h"

namespace {

// Plain reading; Shift-JIS with a step per record and a save after six
// steps; steps through VwStreamReadRecord with short reads, tables passed
// over and whole values; KS C 5601 with section breaks answered 0, the
// handle buffering the end and a failing read; a step per record in a
// stream that claims 4 GB (page 0 readable); plain reading with the three
// host options on; a save after three steps with binary values; plain
// reading of the system tables too; a save after five steps with binary
// values and the system tables.
const uint8_t kHeaders[][5] = {
    {0x00, 0x00, 0x00, 0x00, 0x00}, {0x24, 0x05, 0x00, 0x00, 0x00}, {0x80, 0x33, 0x01, 0x20, 0x00},
    {0x4C, 0x02, 0x12, 0x07, 0x00}, {0x20, 0x00, 0x80, 0x00, 0x00}, {0x00, 0xD0, 0x00, 0x00, 0x00},
    {0x01, 0x82, 0x00, 0x00, 0x00}, {0x00, 0x00, 0x00, 0x00, 0x01}, {0x01, 0x85, 0x00, 0x00, 0x01},
};

struct Description {
  std::string name;
  std::string text;
};

std::vector<Description> SplitDescriptions(const std::string &all) {
  std::vector<Description> out;
  std::istringstream in(all);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("=== ", 0) == 0) {
      out.push_back({line.substr(4), std::string()});
    } else if (!out.empty()) {
      out.back().text += line + "\n";
    }
  }
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 3) {
    std::cerr << "usage: mdbfilter_fuzz_seeds DESCRIPTIONS OUTPUT_FOLDER\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "make_seeds: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  int written = 0;
  for (const Description &d : SplitDescriptions(all)) {
    fixture::Bytes image;
    try {
      image = fixture::WriteDatabase(fixture::ParseDescription(d.text));
    } catch (const std::exception &e) {
      std::cerr << "make_seeds: " << d.name << ": " << e.what() << "\n";
      return 1;
    }
    for (size_t h = 0; h < std::size(kHeaders); ++h) {
      std::string path = std::string(argv[2]) + "/fixture-" + d.name + "-" + std::to_string(h);
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(reinterpret_cast<const char *>(kHeaders[h]), sizeof kHeaders[h]);
      out.write(reinterpret_cast<const char *>(image.data()),
                static_cast<std::streamsize>(image.size()));
      if (!out) {
        std::cerr << "make_seeds: cannot write " << path << "\n";
        return 1;
      }
      ++written;
    }
  }
  std::cout << written << " seeds from the fixture writer\n";
  return 0;
}
