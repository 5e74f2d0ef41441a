#pragma once

// The names the panel's pages go by in the main object: the component each is loaded
// as, switched to and built on. Written here once; the core, its handlers and the
// composition all use these.
namespace zu {
namespace page_name {

constexpr char journal[] = "Journal";
constexpr char quarantine[] = "Quarantine";
constexpr char scanner[] = "Scanner Panel";
constexpr char results[] = "Results";
constexpr char settings[] = "Settings";

}  // namespace page_name
}  // namespace zu
