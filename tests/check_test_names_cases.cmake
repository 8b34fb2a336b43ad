# The test name check on planted lists: each bad list must fail it, the good one must pass.
# -DCHECK=check_test_names.cmake -DWORK=a scratch folder.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})

function(expect_check name want_failure)
  set(file ${WORK}/${name}.txt)
  file(WRITE ${file} "")
  foreach(test IN LISTS ARGN)
    file(APPEND ${file} "  Test  #1: ${test}\n")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -DLISTING=${file} -P ${CHECK} RESULT_VARIABLE rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(want_failure AND rc EQUAL 0)
    message(SEND_ERROR "the check let ${name} through")
  elseif(NOT want_failure AND NOT rc EQUAL 0)
    message(SEND_ERROR "the check refused ${name}")
  endif()
endfunction()

expect_check(counted_from_zero TRUE "Cases/T.Selects/Case0" "Cases/T.Selects/Case1" "Cases/T.Selects/Case2")
expect_check(counted_from_one TRUE "T.Runs/Row1" "T.Runs/Row2")
expect_check(bare_index TRUE "Cases/T.Selects/3")
expect_check(parameter_print TRUE "T.Runs/0  # GetParam() = 4-byte object <01-00 00-00>")
expect_check(named FALSE "Cases/T.Cut/name199" "Cases/T.Cut/name200" "Cases/T.Cut/folder254"
             "Cases/T.Cut/folder255" "Cases/T.Parts/Year1900" "T.Model/MemoryPartOf20" "T.Model/NoMemoryPart"
             "Cases/T.Selects/DataOnXfs" "Plain.Test")
