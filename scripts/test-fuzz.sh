#!/usr/bin/env bash
# Fuzzes the HEX record parser and loader for a bounded time (FUZZ_SECONDS, 60 by default)
# with clang's libFuzzer, address and undefined-behaviour sanitizers. Exits non-zero on a
# crash, a sanitizer report or a broken image invariant.
set -euo pipefail
cd "$(dirname "$0")/.."
out=build-fuzz
mkdir -p "$out/corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Wall -Wextra -Werror -I. fuzz/hex_fuzz.cpp image/*.cpp model/*.cpp platform/*.cpp platform/posix/*.cpp -o "$out/hex_fuzz"
# New inputs go to the working corpus; the seeds in the repository stay as they are.
"$out/hex_fuzz" -max_total_time="${FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=2048 \
  -dict=fuzz/hex.dict -artifact_prefix="$out/" "$out/corpus" fuzz/hex_corpus
