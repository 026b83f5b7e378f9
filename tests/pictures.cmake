# tst_pictures runs both art generators and compares what they write with the
# committed pictures.
add_dependencies(tst_pictures field_art wordart)
target_compile_definitions(tst_pictures PRIVATE
  FIELD_ART_PATH="$<TARGET_FILE:field_art>"
  WORDART_PATH="$<TARGET_FILE:wordart>")
