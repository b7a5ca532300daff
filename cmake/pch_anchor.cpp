// The translation unit a precompiled header is compiled with; it holds nothing of its own.
