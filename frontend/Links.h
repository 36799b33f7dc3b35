#pragma once

// The addresses the front end's links open: the product, its maker and its
// distributor on the web, and the support address. Placeholders until the
// real ones are known; every link of the program takes its address from here.
inline constexpr const char* PRODUCT_WEB_SITE = "https://glimmerhold.example.org/";
inline constexpr const char* MAKER_WEB_SITE = "https://corvane-studio.example.org/";
inline constexpr const char* DISTRIBUTOR_WEB_SITE = "https://distribution.example.org/";
inline constexpr const char* SUPPORT_MAIL = "mailto:support@glimmerhold.example.org";
