#pragma once

/** Texts of the makers that stand in several windows. */
namespace Texts {

/** The makers' credit that opens every window title. */
inline constexpr const char *authorCredit = "Banda del Carotino";

}  // namespace Texts
