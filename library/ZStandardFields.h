#pragma once

// The UUIDs of the eight DataTag fields every library has, however the
// template names or arranges them. Item files, the item editor, the agent and
// the exchange formats all address these fields by these keys.
namespace ZStandardFields {
inline constexpr const char* Title = "cd76c8f0-7c32-45cd-b325-9b26e57f08be";
inline constexpr const char* Description = "9a2490d8-09ad-4708-8a88-5e878dc02ef8";
inline constexpr const char* Keywords = "74804bfd-0a72-448b-9bd5-446179cf4ec3";
inline constexpr const char* Notes = "4432d787-0b0d-4249-9d49-bf4b78f2170c";
inline constexpr const char* Date = "b479359a-e3e8-4d0d-98c3-36badb4181cf";
inline constexpr const char* Link = "37688c0d-a2b7-493f-9e6c-a531d9240fc6";
inline constexpr const char* Role = "e3f1a2b4-c5d6-4789-a0b1-c2d3e4f56789";
inline constexpr const char* Flagged = "f1a2b3c4-d5e6-4f78-9012-a3b4c5d6e7f8";
} // namespace ZStandardFields
