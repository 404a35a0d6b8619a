/* The public header compiled by a C compiler, strictly. Each export is
   assigned to a pointer of the type a C host would declare for it, so a
   change of any parameter or result type fails to compile. */
#include "zarv_dll_api.h"

/* Each typedef spells out one export's signature as a C host would write it, calling convention
   included. The const initializer below converts every function to its slot's type, so a change of
   a parameter, a result or ZARV_CALL fails to compile instead of passing as a silent cast. */
typedef double(ZARV_CALL *angle_from_terms_fn)(zarv_dll *, double, double, double, double);
typedef zarv_dll *(ZARV_CALL *zarv_dll_new_fn)(void);
typedef void(ZARV_CALL *zarv_dll_delete_fn)(zarv_dll *);
typedef double(ZARV_CALL *ewinkel_fn)(uo_angle *, double, double, double, double);
typedef double(ZARV_CALL *angle_fn)(uo_angle *, double, double, double);
typedef double(ZARV_CALL *r_fn)(uo_angle *, double, double);
typedef uo_angle *(ZARV_CALL *uo_angle_new_fn)(void);
typedef void(ZARV_CALL *uo_angle_delete_fn)(uo_angle *);
typedef int32_t(ZARV_CALL *header_fn)(uo_qrz *, const char *, char *, char *, char *, char *,
                                      char *);
typedef int32_t(ZARV_CALL *block_fn)(uo_qrz *, const char *, int32_t, char *, int32_t);
typedef int16_t(ZARV_CALL *strcmp_fn)(uo_qrz *, const char *, const char *);
typedef void(ZARV_CALL *data_fn)(uo_qrz *, const char *, int32_t, char *);
typedef uo_qrz *(ZARV_CALL *uo_qrz_new_fn)(void);
typedef void(ZARV_CALL *uo_qrz_delete_fn)(uo_qrz *);

/* C89 has no designated initializers, so the slot order must match the initializer list below.
   Moving a field without moving its function pairs the function with another slot's type. */
struct exports {
    angle_from_terms_fn f1;
    zarv_dll_new_fn f2;
    zarv_dll_delete_fn f3;
    ewinkel_fn f4;
    angle_fn f5;
    r_fn f6;
    uo_angle_new_fn f7;
    uo_angle_delete_fn f8;
    header_fn f9;
    block_fn f10;
    strcmp_fn f11;
    data_fn f12;
    uo_qrz_new_fn f13;
    uo_qrz_delete_fn f14;
};

const struct exports zarv_exports_as_c_sees_them = {
    zarv_dllcf_angle,
    zarv_dll_CPP_CONSTRUCTOR,
    zarv_dll_CPP_DESTRUCTOR,
    uo_anglecf_ewinkel,
    uo_anglecf_angle,
    uo_anglecf_r,
    uo_angle_CPP_CONSTRUCTOR,
    uo_angle_CPP_DESTRUCTOR,
    uo_qrzcf_get_qrz_header_index,
    uo_qrzcf_get_qrz_index_block,
    uo_qrzcf_get_qrz_strcmp,
    uo_qrzcf_get_qrz_data,
    uo_qrz_CPP_CONSTRUCTOR,
    uo_qrz_CPP_DESTRUCTOR,
};

/* A negative array size is a compile error, so this typedef builds only while every room constant
   has exactly this value. Each is a width plus one byte for the NUL: a block of 6 characters, as
   the block reads in the fault tests ask for, takes ZARV_BLOCK_SIZE 7 bytes. */
typedef char
    room_sizes_are_width_plus_one[(ZARV_DATANAME_SIZE == 17 && ZARV_HEADER_FIELD_SIZE == 9 &&
                                   ZARV_BLOCK_SIZE == 7 && ZARV_FOUND_SIZE == 21)
                                      ? 1
                                      : -1];
