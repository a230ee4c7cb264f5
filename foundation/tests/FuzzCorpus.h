// The kept inputs of a fuzz target (fuzz/corpus/<target>/), for the tests
// that replay them through the target's entry point, so that the sanitizer
// build of the tests covers them too. A file whose name begins "taken_" is
// one the reader must take, "refused_" one it must refuse; the others are
// kept for what they reach.
#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

struct FuzzInput {
  std::string name;
  std::vector<std::uint8_t> bytes;
  std::optional<bool> taken;  // nothing: no expectation
};

// In the order of their names; corpusRoot: the folder of the corpora.
inline std::vector<FuzzInput> FuzzCorpus(const std::filesystem::path& corpusRoot, const std::string& target) {
  std::vector<FuzzInput> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(corpusRoot / target)) {
    std::ifstream in(entry.path(), std::ios::binary);
    FuzzInput input{entry.path().filename().string(), {std::istreambuf_iterator<char>(in), {}}, std::nullopt};
    if (input.name.starts_with("taken_")) input.taken = true;
    if (input.name.starts_with("refused_")) input.taken = false;
    inputs.push_back(std::move(input));
  }
  std::sort(inputs.begin(), inputs.end(), [](const FuzzInput& a, const FuzzInput& b) { return a.name < b.name; });
  return inputs;
}
