# What the product calls itself, in one place: the format wrappers take it
# from here, and the code from the header generated from it.
set(TAVO_PRODUCT_NAME "Tavo")
set(TAVO_COMPANY_NAME "Brellic")
set(TAVO_MANUFACTURER_CODE "Brlc")
set(TAVO_PLUGIN_CODE "rivo")
# The maker's site: a reserved example domain until the real one is chosen.
set(TAVO_COMPANY_WEBSITE "https://www.brellic.example")
set(TAVO_COMPANY_EMAIL "mailto:support@brellic.example")
set(TAVO_LV2_URI "${TAVO_COMPANY_WEBSITE}/plugins/tavo")
math(EXPR TAVO_VERSION_CODE
    "(${PROJECT_VERSION_MAJOR} << 16) + (${PROJECT_VERSION_MINOR} << 8) + ${PROJECT_VERSION_PATCH}"
    OUTPUT_FORMAT HEXADECIMAL)

configure_file("${CMAKE_SOURCE_DIR}/model/PluginIdentity.h.in"
    "${CMAKE_BINARY_DIR}/generated/model/PluginIdentity.h" @ONLY)
